# Saving files whole (platform/wholefile.h). The saves that signals may
# interrupt also run in a process set up as the program is (record_saver),
# not only in a forked copy of the test.
add_executable(record_saver record_saver.cpp)
target_link_libraries(record_saver PRIVATE hm_core)
hm_add_test(test_wholefile test_wholefile.cpp LIBS hm_core hm_testaccounts GUILESS)
target_compile_definitions(test_wholefile PRIVATE HM_RECORD_SAVER="$<TARGET_FILE:record_saver>")
add_dependencies(test_wholefile record_saver)
# The cases that need root (other accounts) stand apart: a normal user's run
# reports them skipped. Those that mount file systems of their own (a small
# tmpfs and a loop-mounted ext4) or a FAT stick through FUSE also need those.
hm_add_test_cases(test_wholefile as_root
                  FUNCTIONS interruptedSaveInPlaceLeavesOneWholeContent
                            twoSavesAtOnceLeaveTheLaterWhole
                            aLockOfAnotherAccountThatDoesNotComeFailsTheSave
                            newContentIsNeverReadableByOthers
                            leftoversOfOtherAccountsAreKept
                            plantedLinksAreNotFollowed
                            plantedSheetFoldersAreNotFollowed
                            swappedLinksAreNeverFollowed
                            saveKeepsAccessListsAndNames)
hm_add_test_cases(test_wholefile mounts FUNCTIONS saveKeepsTheSheetWholeAndItsOwners)
hm_add_test_cases(test_wholefile fat_stick FUNCTIONS savesOnFatStickThroughFuse)
# Saves of sheets of several megabytes, raced by other accounts' processes
# over hundreds of rounds, take a minute.
set_tests_properties(test_wholefile_as_root PROPERTIES TIMEOUT 300)
