kvo_add_test_program(kvo_export_tests
  exports/sliced_refusal_test.cpp
)
