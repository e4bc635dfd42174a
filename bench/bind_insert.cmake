# Array inserts through BindedStatement against a plain SQLite prepared
# insert loop over the same values.  Run: bench/bind_insert_bench.
cpp_bench(bind_insert_bench brindel clntsh)
