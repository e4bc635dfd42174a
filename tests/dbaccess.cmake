# The bulk loader's C++ parts live only in the Tcl extension, so their test
# program links libquorvan (never libbrindel as well: both export the same
# names).
file(GLOB DBACCESS_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/dbaccess/*.cpp)
add_executable(dbaccess_test ${DBACCESS_TEST_SOURCES} ${SUPPORT_SOURCES})
target_include_directories(dbaccess_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/support)
target_link_libraries(dbaccess_test PRIVATE quorvan GTest::gtest_main)
add_dependencies(dbaccess_test clntsh)
gtest_discover_tests(dbaccess_test
  DISCOVERY_MODE PRE_TEST
  PROPERTIES ENVIRONMENT "LD_LIBRARY_PATH=${CMAKE_BINARY_DIR}/client"
  TEST_PREFIX "dbaccess_test.")
