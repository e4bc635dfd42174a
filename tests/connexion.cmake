# The connection, statement, error-record and cursor tests share a fixture
# that reads the database file directly with SQLite, to see only what other
# sessions can see (committed data).
find_package(SQLite3 REQUIRED)
foreach(t connexion_logon_test connexion_transaction_test connexion_break_test statement_test
          dberror_test cursor_fetch_test cursor_events_test cursor_nonblocking_test
          cursor_trace_test lob_test backcursor_test procedural_connect_test
          procedural_exec_test procedural_cursor_test procedural_cursor_params_test
          procedural_lob_test)
  if(TARGET ${t})
    target_link_libraries(${t} PRIVATE SQLite::SQLite3)
    target_include_directories(${t} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
endforeach()
