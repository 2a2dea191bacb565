hm_add_test(test_dialogs test_dialogs.cpp LIBS hm_main)
