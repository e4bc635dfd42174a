# "dbAccess insertData" against SQLite's own Tcl binding (Debian's
# libsqlite3-tcl, "db copy"): the same file of 1,000,000 records of five
# fields loaded into a table, time side by side.
# Run: bench/tcl_load_bench [--rows=N]
tcl_bench(tcl_load_bench)
