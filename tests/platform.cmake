hm_add_test(test_sanumedit test_sanumedit.cpp LIBS hm_platform)
hm_add_test(test_keylabels test_keylabels.cpp LIBS hm_platform)
hm_add_test(test_forms test_forms.cpp LIBS hm_platform)
# Window frames under window managers: the program on a private Xvfb of the
# test's own against a stand-in window manager, and the program file started
# on it; skipped where Xvfb is missing.
add_executable(standin_wm standin_wm.cpp)
target_link_libraries(standin_wm PRIVATE PkgConfig::XCB)
hm_add_test(test_frames test_frames.cpp LIBS hm_main PkgConfig::XCB)
target_compile_definitions(test_frames PRIVATE HM_STANDIN_WM="$<TARGET_FILE:standin_wm>"
                           HM_PROGRAM="$<TARGET_FILE:hyakumasu>")
add_dependencies(test_frames standin_wm hyakumasu)
