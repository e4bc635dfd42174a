# "pgselect" against SQLite's own Tcl binding (Debian's libsqlite3-tcl):
# the same 1,000,000 rows of five columns into a Tcl array of one layout,
# time and peak memory side by side.  Run: bench/tcl_select_bench [--rows=N]
tcl_bench(tcl_select_bench)
