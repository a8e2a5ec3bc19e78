# The command-line tool. Its parts are tested on their own; the binary is
# run on small fixtures, its outputs decoded again by the tests' own readers
# and compared with what the library's exports make of the same pixels.
if(NOT TARGET kvodither)
  return()
endif()

find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
find_package(ZLIB REQUIRED)

add_executable(kvo_tools_parts_tests tools/tool_parts_test.cpp)
target_link_libraries(kvo_tools_parts_tests PRIVATE
  kvodither_parts kvo_build_settings GTest::gtest GTest::gtest_main)
gtest_discover_tests(kvo_tools_parts_tests DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES)

add_executable(kvo_tools_cli_tests
  tools/fixture_images.cpp
  tools/tool_runner.cpp
  tools/cli_damaged_test.cpp
  tools/cli_demo_test.cpp
  tools/cli_errors_test.cpp
  tools/cli_files_test.cpp
  tools/cli_formats_test.cpp
  tools/cli_input_test.cpp
  tools/cli_palette_test.cpp
  tools/cli_reduce_test.cpp
  tools/cli_utility_test.cpp
)
target_include_directories(kvo_tools_cli_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
# The tests reach the library as the tool does, through the shared object;
# the built-in blue-noise texture comes from the tool's parts.
target_link_libraries(kvo_tools_cli_tests PRIVATE
  kvodither_parts kvoDither::kvoDither PNG::PNG JPEG::JPEG ZLIB::ZLIB
  kvo_build_settings
  GTest::gtest GTest::gtest_main)
target_compile_definitions(kvo_tools_cli_tests PRIVATE
  KVODITHER_PATH="$<TARGET_FILE:kvodither>"
  KVODITHER_LIBRARY_PATH="$<TARGET_FILE:kvoDither>"
  KVODITHER_LIBRARY_SONAME="$<TARGET_SONAME_FILE_NAME:kvoDither>"
  KVODITHER_MANUAL_PATH="${CMAKE_BINARY_DIR}/tools/kvodither.1")
add_dependencies(kvo_tools_cli_tests kvodither kvodither_manual)
gtest_discover_tests(kvo_tools_cli_tests DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES)
