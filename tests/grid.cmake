hm_add_test(test_cellrules test_cellrules.cpp LIBS hm_core GUILESS)
hm_add_test(test_grid test_grid.cpp LIBS hm_main)
hm_add_test(test_enter test_enter.cpp LIBS hm_main)
