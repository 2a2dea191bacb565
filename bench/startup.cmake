# Start-up time, peak memory and idle processor time of the drill, against a
# minimal Qt window program. Run by hand: bench/run.sh (see README.md).
add_executable(bench_launch ${CMAKE_CURRENT_LIST_DIR}/bench_launch.cpp)
add_executable(bench_startup ${CMAKE_CURRENT_LIST_DIR}/bench_startup.cpp)
target_link_libraries(bench_startup PRIVATE hm_main)
add_executable(bench_loaded ${CMAKE_CURRENT_LIST_DIR}/bench_startup.cpp)
target_compile_definitions(bench_loaded PRIVATE HM_BENCH_UNTIL_MUSIC_READY)
target_link_libraries(bench_loaded PRIVATE hm_main)
add_executable(bench_minimal ${CMAKE_CURRENT_LIST_DIR}/bench_minimal.cpp)
target_link_libraries(bench_minimal PRIVATE Qt6::Widgets)
add_executable(bench_idle ${CMAKE_CURRENT_LIST_DIR}/bench_idle.cpp)
target_link_libraries(bench_idle PRIVATE hm_main)
