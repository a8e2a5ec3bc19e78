# A hash of every export's results on fixed seeded cases, one line a case,
# for scripts/compare_export_hashes.sh to compare across builds and kernel
# sets. It links the core, as the test programs do, so that KVO_FORCE_SCALAR
# can mask the twins.
add_executable(kvo_export_hashes hashes/export_hashes.cpp)
target_include_directories(kvo_export_hashes PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(kvo_export_hashes PRIVATE kvoDither_core)

# How this build's programs run: under a cross build's emulator, else as
# they are. The comparison script starts the hash program and the tool
# through it, so that the emulator is named in the toolchain file alone.
string(JOIN " " kvo_target_emulator ${CMAKE_CROSSCOMPILING_EMULATOR})
file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/run_on_target
  CONTENT "#!/bin/sh\nexec ${kvo_target_emulator} \"$@\"\n"
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
    GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
