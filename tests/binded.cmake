# The bound statement and cursor tests read committed data directly with
# SQLite, through the connection tests' fixture.
find_package(SQLite3 REQUIRED)
foreach(t binded_statement_test binded_return_test binded_cursor_test)
  if(TARGET ${t})
    target_link_libraries(${t} PRIVATE SQLite::SQLite3)
    target_include_directories(${t} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
endforeach()
