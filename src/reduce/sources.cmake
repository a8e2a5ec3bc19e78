target_sources(kvoDither_core PRIVATE
  reduce/posterize.cpp
  reduce/threshold_level.cpp
  reduce/random_source.cpp
  reduce/random_dither.cpp
  reduce/blue_noise_dither.cpp
  reduce/matrix_dither.cpp
)
