target_sources(kvoDither_core PRIVATE
  reduce/posterize.cpp
)
