kvo_add_test_program(kvo_rules_tests
  docs/rules_examples_test.cpp
)
