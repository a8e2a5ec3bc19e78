# Under KVO_TSAN (preset "thread") CI builds this program alone and runs it.
find_package(Threads REQUIRED)
kvo_add_test_program(kvo_thread_tests
  threads/concurrent_exports_test.cpp
)
target_link_libraries(kvo_thread_tests PRIVATE Threads::Threads)
