kvo_add_test_program(kvo_files_tests
  files/replacement_file_test.cpp
  files/wide_path_test.cpp
)

# A program of its own, since it replaces the global operator new.
kvo_add_test_program(kvo_allocation_failure_tests
  files/allocation_failure_test.cpp
  files/failing_global_new.cpp
)
