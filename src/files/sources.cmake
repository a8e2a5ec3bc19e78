# Writing a file in place of another, and file names: an object library of
# its own, so that the command-line tool compiles in the same replacement
# code as the library's BMP writer. Its names are internal: the shared
# object's version script exports none of them, and the tool links its own
# copy of these objects.
add_library(kvo_files OBJECT
  files/native_path.cpp
  files/replacement_file.cpp
  files/wide_path.cpp
)
target_include_directories(kvo_files PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(kvo_files PRIVATE kvo_build_settings)
target_sources(kvoDither_core PRIVATE $<TARGET_OBJECTS:kvo_files>)
