# The acceptance test of the client: it finds libclntsh.so by name at run
# time, as the system does, and does not link it.
add_executable(client_acceptance ${CMAKE_CURRENT_LIST_DIR}/acceptance.cpp)
target_include_directories(client_acceptance PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../include)
target_link_libraries(client_acceptance PRIVATE GTest::gtest_main Threads::Threads ${CMAKE_DL_LIBS})
add_dependencies(client_acceptance clntsh)
gtest_discover_tests(client_acceptance
  DISCOVERY_MODE PRE_TEST
  PROPERTIES ${OCILITE_TEST_PROPERTIES}
  TEST_PREFIX "client.acceptance.")
