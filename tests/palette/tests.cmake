kvo_add_test_program(kvo_palette_tests
  palette/bmp_writer_test.cpp
  palette/color_census_test.cpp
  palette/nearest_palette_twin_test.cpp
  palette/nearest_palette_test.cpp
  palette/palette_groups_test.cpp
  palette/palette_mapping_test.cpp
)
