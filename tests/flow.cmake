hm_add_test(test_start test_start.cpp LIBS hm_main hm_sdl_headers)
hm_add_test(test_run test_run.cpp LIBS hm_main)
