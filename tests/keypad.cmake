hm_add_test(test_keyrules test_keyrules.cpp LIBS hm_keypad)
hm_add_test(test_keypad test_keypad.cpp LIBS hm_program)
