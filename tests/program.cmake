hm_add_test(test_mainwindow test_mainwindow.cpp LIBS hm_main)
hm_add_test(test_form1 test_form1.cpp LIBS hm_main)
# The start with a sound library that cannot be loaded: a file that is not a
# library stands first in the loader's search path under the library's name.
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/broken-sound-library/libSDL2_mixer-2.0.so.0 "not a library\n")
add_test(NAME test_mainwindow_broken_sound_library
         COMMAND ${CMAKE_COMMAND} -E env
                 QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy HM_TEST_BROKEN_SOUND_LIBRARY=1
                 LD_LIBRARY_PATH=${CMAKE_CURRENT_BINARY_DIR}/broken-sound-library
                 ${CMAKE_CURRENT_SOURCE_DIR}/run-isolated.sh $<TARGET_FILE:test_mainwindow>
                 aSoundLibraryThatCannotBeLoadedStopsTheStart)
set_tests_properties(test_mainwindow_broken_sound_library PROPERTIES TIMEOUT ${HM_TEST_TIMEOUT})
