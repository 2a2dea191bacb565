hm_add_test(test_sound test_sound.cpp LIBS hm_main)
# The test's own pthread_create stands in for the C library's in every
# library of the process, those the program loads at run time included.
target_link_options(test_sound PRIVATE -Wl,--export-dynamic-symbol=pthread_create)
