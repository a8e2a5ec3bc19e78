target_sources(kvoDither_core PRIVATE
  utility/alpha_class.cpp
  utility/alpha_class_avx2.cpp
  utility/alpha_class_neon.cpp
  utility/color_fill.cpp
  utility/color_fill_avx2.cpp
  utility/color_fill_neon.cpp
  utility/enlarge.cpp
  utility/enlarge_avx2.cpp
  utility/enlarge_neon.cpp
  utility/pixel_kernels.cpp
  utility/pixel_kernels_neon.cpp
  utility/value_search.cpp
  utility/value_search_avx2.cpp
  utility/value_search_neon.cpp
)
