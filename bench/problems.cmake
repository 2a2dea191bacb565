# bench_generation: each of the sixteen generators with the system's clock;
# prints median wall time, processor time and clock readings per generation.
# Run by hand (in a build configured with -DHYAKUMASU_BENCH=ON):
#               cmake --build <build> --target bench_generation
#               <build>/bench/bench_generation [generations per type, default 30]
add_executable(bench_generation ${CMAKE_CURRENT_LIST_DIR}/bench_generation.cpp)
target_link_libraries(bench_generation PRIVATE hm_core)
