# Array inserts through BindedStatement against a plain SQLite prepared
# insert loop over the same values.  Run: bench/bind_insert_bench.
if(benchmark_FOUND)
  find_package(SQLite3 REQUIRED)
  add_executable(bind_insert_bench ${CMAKE_CURRENT_SOURCE_DIR}/bind_insert_bench.cpp)
  target_link_libraries(bind_insert_bench PRIVATE brindel clntsh SQLite::SQLite3
                        benchmark::benchmark)
endif()
