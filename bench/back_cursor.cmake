# The scrollable cursor against the array-fetch cursor over the same table of
# 1,000,000 rows, and the time of positioning back to row 0 and forward to
# the last row.  Run: bench/back_cursor_bench (its spool files go to a
# temporary folder).
if(benchmark_FOUND)
  find_package(SQLite3 REQUIRED)
  add_executable(back_cursor_bench ${CMAKE_CURRENT_SOURCE_DIR}/back_cursor_bench.cpp)
  target_link_libraries(back_cursor_bench PRIVATE brindel clntsh SQLite::SQLite3
                        benchmark::benchmark)
endif()
