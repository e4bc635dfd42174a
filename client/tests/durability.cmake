# The commit level of sessions under each value of OCILITE_SYNCHRONOUS (read
# once per process, so one process per value); SQLite reports FULL as 2,
# NORMAL as 1, OFF as 0, EXTRA as 3.
add_executable(client_durability ${CMAKE_CURRENT_LIST_DIR}/durability.cpp)
target_link_libraries(client_durability PRIVATE client_test_links test_support GTest::gtest_main)
foreach(setting "unset:;2" "set:NORMAL;1" "set:off;0" "set:Extra;3" "set:bogus;2")
  list(GET setting 0 value)
  list(GET setting 1 expected)
  string(REPLACE ":" "_" name "${value}")
  add_test(NAME client.durability.${name} COMMAND client_durability)
  set_tests_properties(client.durability.${name} PROPERTIES
    ENVIRONMENT "LD_LIBRARY_PATH=$<TARGET_FILE_DIR:clntsh>;DURABILITY_EXPECTED=${expected}"
    ENVIRONMENT_MODIFICATION "OCILITE_SYNCHRONOUS=${value}")
endforeach()
