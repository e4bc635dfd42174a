# The scrollable cursor against the array-fetch cursor over the same table of
# 1,000,000 rows, and the time of positioning back to row 0 and forward to
# the last row.  Run: bench/back_cursor_bench (its spool files go to a
# temporary folder).
cpp_bench(back_cursor_bench brindel clntsh)
