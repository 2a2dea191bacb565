hm_add_test(test_mainwindow test_mainwindow.cpp LIBS hm_main)
hm_add_test(test_form1 test_form1.cpp LIBS hm_main)
# The start with a sound library that cannot be loaded: a file that is not a
# library stands first in the loader's search path under the library's name.
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/broken-sound-library/libSDL2_mixer-2.0.so.0 "not a library\n")
hm_add_test_cases(test_mainwindow broken_sound_library
                  FUNCTIONS aSoundLibraryThatCannotBeLoadedStopsTheStart
                  ENV HM_TEST_BROKEN_SOUND_LIBRARY=1
                      LD_LIBRARY_PATH=${CMAKE_CURRENT_BINARY_DIR}/broken-sound-library)
