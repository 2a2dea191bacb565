hm_add_test(test_sanumedit test_sanumedit.cpp LIBS hm_platform)
hm_add_test(test_keylabels test_keylabels.cpp LIBS hm_platform)
hm_add_test(test_forms test_forms.cpp LIBS hm_platform)
