hm_add_test(test_records test_records.cpp LIBS hm_core hm_testaccounts GUILESS)
# The cases that need root stand apart: a normal user's run reports them
# skipped.
hm_add_test_cases(test_records as_root FUNCTIONS listsOnlySheetsThatCanBeLoadedAndSaved)
