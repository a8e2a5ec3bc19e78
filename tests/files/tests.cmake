kvo_add_test_program(kvo_files_tests
  files/replacement_file_test.cpp
  files/wide_path_test.cpp
)
