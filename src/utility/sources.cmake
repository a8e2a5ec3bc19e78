target_sources(kvoDither_core PRIVATE
  utility/alpha_class.cpp
  utility/alpha_class_avx2.cpp
  utility/color_fill.cpp
  utility/color_fill_avx2.cpp
  utility/enlarge.cpp
  utility/enlarge_avx2.cpp
  utility/pixel_kernels.cpp
  utility/value_search.cpp
  utility/value_search_avx2.cpp
)
