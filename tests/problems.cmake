hm_add_test(test_problems test_problems.cpp LIBS hm_core GUILESS)
