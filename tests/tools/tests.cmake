# The command-line tool. Its parts are tested on their own; the binary is
# run on small fixtures, its outputs decoded again by the tests' own readers
# and compared with what the library's exports make of the same pixels.
if(NOT TARGET kvodither)
  return()
endif()

find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
find_package(ZLIB REQUIRED)

add_executable(kvo_tools_parts_tests tools/tool_parts_test.cpp
  tools/palette_parts_test.cpp)
target_link_libraries(kvo_tools_parts_tests PRIVATE
  kvodither_parts kvo_build_settings GTest::gtest GTest::gtest_main)
target_compile_definitions(kvo_tools_parts_tests PRIVATE
  KVO_PALETTE_FOLDER="${PROJECT_SOURCE_DIR}/palettes")
gtest_discover_tests(kvo_tools_parts_tests DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES)

# The CLI tests start the tool as a child process. Under user-mode qemu the
# child is handed to the kernel, which cannot run an arm64 program without
# a binfmt handler, so a cross build runs a few real commands of the tool
# under the emulator instead (a test whose command is a target runs there);
# scripts/compare_export_hashes.sh compares the demo's pictures with those
# of a native build.
if(CMAKE_CROSSCOMPILING)
  set(kvo_smoke ${CMAKE_CURRENT_BINARY_DIR}/tool-smoke)
  add_test(NAME kvodither_smoke_demo COMMAND kvodither demo ${kvo_smoke})
  add_test(NAME kvodither_smoke_count
    COMMAND kvodither count ${kvo_smoke}/original.png)
  add_test(NAME kvodither_smoke_palette
    COMMAND kvodither palette ${kvo_smoke}/original.png
      -o ${kvo_smoke}/palette-16.bmp --colors 16)
  add_test(NAME kvodither_smoke_alpha
    COMMAND kvodither alpha ${kvo_smoke}/original.png)
  set_tests_properties(kvodither_smoke_demo PROPERTIES
    FIXTURES_SETUP kvodither_smoke)
  set_tests_properties(kvodither_smoke_count kvodither_smoke_palette
    kvodither_smoke_alpha PROPERTIES FIXTURES_REQUIRED kvodither_smoke)
  set_tests_properties(kvodither_smoke_count PROPERTIES
    PASS_REGULAR_EXPRESSION "^[1-9][0-9]* colours")
  set_tests_properties(kvodither_smoke_alpha PROPERTIES
    PASS_REGULAR_EXPRESSION "partly transparent")
  return()
endif()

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
