kvo_add_test_program(kvo_utility_tests
  utility/pixel_kernels_test.cpp
  utility/pixel_utilities_test.cpp
)
