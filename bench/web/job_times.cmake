# The job timer of bench/web/ratios.sh: built by the benchmark preset
# natively and by the web preset for WebAssembly, from the same source.
add_executable(kvo_job_times ${PROJECT_SOURCE_DIR}/bench/web/job_times.cpp)
target_include_directories(kvo_job_times PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(kvo_job_times PRIVATE kvoDither_core)
