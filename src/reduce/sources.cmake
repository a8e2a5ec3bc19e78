target_sources(kvoDither_core PRIVATE
  reduce/blue_noise_dither.cpp
  reduce/diffusion_exports.cpp
  reduce/diffusion_share_table.cpp
  reduce/diffusion_value_shares.cpp
  reduce/error_diffusion.cpp
  reduce/error_diffusion_avx2.cpp
  reduce/matrix_dither.cpp
  reduce/posterize.cpp
  reduce/posterize_avx2.cpp
  reduce/random_dither.cpp
  reduce/random_source.cpp
  reduce/threshold_level.cpp
  reduce/tiled_threshold.cpp
  reduce/tiled_threshold_avx2.cpp
)
