# Robustness: a long random session on the whole program, and the record-file
# reader fed with arbitrary bytes (tests/fuzz).
hm_add_test(test_monkey test_monkey.cpp LIBS hm_main)
include(${CMAKE_CURRENT_LIST_DIR}/fuzz/fuzz.cmake)
