kvo_add_test_program(kvo_frame_tests
  frame/argument_checks_test.cpp
  frame/cpu_features_test.cpp
  frame/kernel_choice_test.cpp
  frame/level_table_test.cpp
  frame/slice_walk_test.cpp
)
