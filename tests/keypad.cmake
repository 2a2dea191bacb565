hm_add_test(test_keyrules test_keyrules.cpp LIBS hm_core GUILESS)
hm_add_test(test_keypad test_keypad.cpp LIBS hm_main)
