# The procedural interface's start on a host without the Oracle client: a
# process of its own whose library path holds no libclntsh.so, with a trace
# level taken from the environment.  The program must not link the client.
add_executable(procedural_noclient ${CMAKE_CURRENT_SOURCE_DIR}/procedural/noclient.cpp)
target_link_libraries(procedural_noclient PRIVATE brindel GTest::gtest_main Threads::Threads)

set(PROCEDURAL_EMPTY_DIR ${CMAKE_CURRENT_BINARY_DIR}/procedural/empty)
file(MAKE_DIRECTORY ${PROCEDURAL_EMPTY_DIR})
add_test(NAME procedural.no_client COMMAND procedural_noclient)
set_tests_properties(procedural.no_client PROPERTIES ENVIRONMENT
  "LD_LIBRARY_PATH=${PROCEDURAL_EMPTY_DIR};DEBUG_LEVEL=1")
