# The bind-statement and break tests read committed rows through the
# connection tests' fixture, which opens the database file with SQLite.
find_package(SQLite3 REQUIRED)
foreach(t procedural_bind_test procedural_bindparams_test procedural_break_test)
  if(TARGET ${t})
    target_link_libraries(${t} PRIVATE SQLite::SQLite3)
  endif()
endforeach()
