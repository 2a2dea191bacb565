hm_add_test(test_records test_records.cpp LIBS hm_core GUILESS)
