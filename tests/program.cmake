hm_add_test(test_mainwindow test_mainwindow.cpp LIBS hm_program)
