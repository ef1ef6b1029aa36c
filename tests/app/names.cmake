# Path terms and batch output names (no Qt).
add_executable(names_tests ${CMAKE_CURRENT_LIST_DIR}/names_test.cpp)
target_link_libraries(names_tests PRIVATE qdx_names qdx_warnings GTest::gtest_main)
gtest_discover_tests(names_tests DISCOVERY_MODE PRE_TEST)
