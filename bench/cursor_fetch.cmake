# The array-fetch cursor against a plain sqlite3_step loop over the same
# table of 1,000,000 rows.  Run: bench/cursor_fetch_bench (the client library
# is linked, so the cursor finds it by name without LD_LIBRARY_PATH).
cpp_bench(cursor_fetch_bench brindel clntsh)
