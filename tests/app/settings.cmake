# The settings file, its value encodings and the recent-files list (Qt Core).
add_executable(settings_tests ${CMAKE_CURRENT_LIST_DIR}/settings_test.cpp)
target_link_libraries(settings_tests PRIVATE qdx_settings qdx_warnings GTest::gtest_main)
gtest_discover_tests(settings_tests DISCOVERY_MODE PRE_TEST)
