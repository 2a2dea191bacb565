# The record tests run the saves that signals may interrupt in a process set
# up as the program is (record_saver), not only in a forked copy of the test.
add_executable(record_saver record_saver.cpp)
target_link_libraries(record_saver PRIVATE hm_core)
hm_add_test(test_records test_records.cpp LIBS hm_core GUILESS)
target_compile_definitions(test_records PRIVATE HM_RECORD_SAVER="$<TARGET_FILE:record_saver>")
add_dependencies(test_records record_saver)
# The cases that need root stand apart: a normal user's run reports them
# skipped. Those that mount file systems of their own (a small tmpfs and a
# loop-mounted ext4) or a FAT stick through FUSE also need those.
hm_add_test_cases(test_records as_root
                  FUNCTIONS interruptedSaveInPlaceLeavesOneWholeContent
                            twoSavesAtOnceLeaveTheLaterWhole
                            aLockThatDoesNotComeFailsTheSave
                            newContentIsNeverReadableByOthers
                            leftoversOfEndedSavesAreRemoved
                            plantedLinksAreNotFollowed
                            plantedSheetFoldersAreNotFollowed
                            swappedLinksAreNeverFollowed
                            saveKeepsAccessListsAndNames
                            listsOnlySheetsThatCanBeLoadedAndSaved)
hm_add_test_cases(test_records mounts FUNCTIONS saveKeepsTheSheetWholeAndItsOwners)
hm_add_test_cases(test_records fat_stick FUNCTIONS savesOnFatStickThroughFuse)
# Saves of sheets of several megabytes, raced by other accounts' processes
# over hundreds of rounds, take a minute.
set_tests_properties(test_records_as_root PROPERTIES TIMEOUT 300)
