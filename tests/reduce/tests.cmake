kvo_add_test_program(kvo_posterize_tests
  reduce/posterize_test.cpp
)
