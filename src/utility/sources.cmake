target_sources(kvoDither_core PRIVATE
  utility/alpha_class.cpp
  utility/color_fill.cpp
  utility/enlarge.cpp
  utility/value_search.cpp
)
