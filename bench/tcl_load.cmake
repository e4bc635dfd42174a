# "dbAccess insertData" against SQLite's own Tcl binding (Debian's
# libsqlite3-tcl, "db copy"): the same file of 1,000,000 records of five
# fields loaded into a table, time side by side.
# Run: bench/tcl_load_bench [--rows=N]
find_program(TCLSH_FOR_BENCH NAMES tclsh8.6 tclsh)
if(TCLSH_FOR_BENCH)
  file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/tcl_load_bench
       CONTENT "#!/bin/sh
LD_LIBRARY_PATH=$<TARGET_FILE_DIR:clntsh>\${LD_LIBRARY_PATH:+:\$LD_LIBRARY_PATH} \\
  exec ${TCLSH_FOR_BENCH} ${CMAKE_CURRENT_SOURCE_DIR}/tcl_load_bench.tcl $<TARGET_FILE:quorvan> \"$@\"
"
       FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                        WORLD_READ WORLD_EXECUTE)
endif()
