# The test that holds every stated version to the project() line: the
# header's macros, the shared object, the pkg-config file, the Python
# package and the tool (tests/version/version_check.py). It reads ELF files
# and loads the library into Python, so it runs on native Linux builds, and
# not on the sanitised ones: their shared object needs its sanitizer's
# runtime loaded before it, which a plain Python does not do.
if(CMAKE_CROSSCOMPILING OR NOT CMAKE_SYSTEM_NAME STREQUAL "Linux" OR
   KVO_SANITIZE OR KVO_TSAN OR KVO_FUZZ)
  return()
endif()
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_test(NAME version_in_one_place
  COMMAND Python3::Interpreter
    ${PROJECT_SOURCE_DIR}/tests/version/version_check.py
    ${PROJECT_VERSION}
    ${KVO_PUBLIC_INCLUDE_DIR}/kvoDither.h
    $<TARGET_FILE:kvoDither>
    ${PROJECT_BINARY_DIR}/kvoDither.pc
    ${PROJECT_SOURCE_DIR}/python/setup.py
    $<$<TARGET_EXISTS:kvodither>:$<TARGET_FILE:kvodither>>)
