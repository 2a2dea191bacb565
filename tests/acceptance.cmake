# The whole program played as a pupil plays it: the built hyakumasu on a
# private Xvfb with openbox, driven by real keys, typing and mouse clicks
# through xdotool and checked on screenshots (tests/acceptance). It makes its
# own program, working and drive A: folders. Screenshots, logs and the record
# files written stay in <build>/acceptance-artifacts. Skipped (77) when the X
# tools are missing.
find_program(HM_PYTHON3 NAMES python3)
if(HM_PYTHON3)
  add_test(NAME acceptance
           COMMAND ${HM_PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/acceptance/run_acceptance.py
                   --program $<TARGET_FILE:hyakumasu>
                   --sounds ${PROJECT_SOURCE_DIR}/sounds
                   --artifacts ${CMAKE_BINARY_DIR}/acceptance-artifacts
           WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
else()
  add_test(NAME acceptance
           COMMAND sh -c "echo 'acceptance: skipped: python3 not installed'; exit 77")
endif()
set_tests_properties(acceptance PROPERTIES
                     LABELS acceptance
                     TIMEOUT 600
                     SKIP_RETURN_CODE 77
                     ENVIRONMENT "SDL_AUDIODRIVER=dummy")
