# The record tests run the saves that signals may interrupt in a process set
# up as the program is (record_saver), not only in a forked copy of the test.
add_executable(record_saver record_saver.cpp)
target_link_libraries(record_saver PRIVATE hm_core)
hm_add_test(test_records test_records.cpp LIBS hm_core GUILESS)
target_compile_definitions(test_records PRIVATE HM_RECORD_SAVER="$<TARGET_FILE:record_saver>")
add_dependencies(test_records record_saver)
# Saves of sheets of several megabytes, raced by other accounts' processes
# over hundreds of rounds, take a minute as root.
set_tests_properties(test_records PROPERTIES TIMEOUT 300)
