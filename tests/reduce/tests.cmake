kvo_add_test_program(kvo_posterize_tests
  reduce/posterize_test.cpp
)

kvo_add_test_program(kvo_diffusion_tests
  reduce/diffusion_bands_test.cpp
  reduce/diffusion_value_shares_test.cpp
  reduce/error_diffusion_twin_test.cpp
  reduce/error_diffusion_test.cpp
  reduce/option_diffusion_test.cpp
)

kvo_add_test_program(kvo_threshold_tests
  reduce/threshold_level_test.cpp
  reduce/random_dither_test.cpp
  reduce/blue_noise_dither_test.cpp
  reduce/matrix_dither_test.cpp
  reduce/tiled_threshold_test.cpp
)
