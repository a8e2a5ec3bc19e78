target_sources(kvoDither_core PRIVATE
  files/replacement_file.cpp
  files/wide_path.cpp
)
