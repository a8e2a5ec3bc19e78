# A hash of every export's results on fixed seeded cases, one line a case,
# for scripts/compare_export_hashes.sh to compare across builds and kernel
# sets. It links the core, as the test programs do, so that KVO_FORCE_SCALAR
# can mask the twins.
add_executable(kvo_export_hashes hashes/export_hashes.cpp)
target_link_libraries(kvo_export_hashes PRIVATE kvoDither_core kvo_test_support)
