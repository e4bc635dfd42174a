# The bulk loader's C++ parts live only in the Tcl extension, so their test
# program links libquorvan (never libbrindel as well: both export the same
# names).
file(GLOB DBACCESS_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/dbaccess/*.cpp)
test_program(dbaccess_test ${DBACCESS_TEST_SOURCES} LIBRARIES quorvan clntsh
             TEST_PREFIX "dbaccess_test.")
# The front end's header names Tcl's types; the tests call no Tcl function.
target_include_directories(dbaccess_test PRIVATE ${TCL_INCLUDE_DIR})
