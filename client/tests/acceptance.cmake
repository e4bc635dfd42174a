# The acceptance test of the client: it finds libclntsh.so by name at run
# time, as the system does, and does not link it.
test_program(client_acceptance ${CMAKE_CURRENT_LIST_DIR}/acceptance.cpp
             LIBRARIES Threads::Threads ${CMAKE_DL_LIBS} TEST_PREFIX "client.acceptance.")
target_include_directories(client_acceptance PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../include)
