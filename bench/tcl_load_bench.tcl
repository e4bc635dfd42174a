# "dbAccess insertData" against SQLite's own Tcl binding: the same file of
# 1,000,000 records of five fields separated by "|_|" loaded into a table of
# the same declared types, each side in a tclsh of its own and in one
# transaction ("pgbegin" ... "pgend" for the loader; "db copy" makes one
# itself), each on a database file of its own in WAL mode with full
# synchronous commits (the client's defaults); three rounds.
#
#   tclsh tcl_load_bench.tcl <libquorvan.so> ?--rows=N?
#
# The client library must be on LD_LIBRARY_PATH.  Prints the time of each
# load and the ratio of the best times (dbAccess over SQLite).
source [file join [file dirname [info script]] tcl_bench_support.tcl]
set input [file join $dir records.txt]

set f [open $input w]
fconfigure $f -buffering full -translation lf
for {set i 1} {$i <= $rows} {incr i} {
    puts $f "$i|_|name $i|_|[expr {$i % 100000 + 0.25}]|_|[format C%03d [expr {$i % 1000}]]|_|[expr {$i % 97}]"
}
close $f

set table "create table bench_rows (id number(10), name varchar2(30), amount number(12,2),
                                   code varchar2(10), qty number(10))"

# Each child loads into the database @DB@ and prints "<rows> <microseconds>".
set children [dict create \
    dbAccess [string map [list @LIB@ [list $library] @TABLE@ [list $table] @IN@ [list $input] \
                               @REJ@ [list [file join $dir rejected.txt]]] {
        load @LIB@
        set cnx [pgconnect @DB@ bench [pgcrypt bench]]
        pgexecute $cnx @TABLE@
        dbAccess setConnect $cnx
        set start [clock microseconds]
        pgbegin $cnx
        dbAccess insertData @IN@ @REJ@ bench_rows \
            {{id string 10} {name string 30} {amount string 14} {code string 10} {qty string 10}} \
            ::rejected ::processed
        pgend $cnx
        set micros [expr {[clock microseconds] - $start}]
        if {$rejected != 0} {puts stderr "$rejected records rejected"}
        puts "$processed $micros"
        pgdisconnect $cnx
    }] \
    sqlite [string map [list @TABLE@ [list $table] @IN@ [list $input]] {
        package require sqlite3
        sqlite3 db @DB@
        db eval {pragma journal_mode = wal; pragma synchronous = full}
        db eval @TABLE@
        set start [clock microseconds]
        set n [db copy abort bench_rows @IN@ "|_|"]
        puts "$n [expr {[clock microseconds] - $start}]"
        db close
    }]]

# Three rounds, the two sides taking turns, each load on a fresh database;
# the best time of each side is kept, so that a passing load on the machine
# weighs less on the ratio.
set best [dict create]
foreach round {1 2 3} {
    foreach side {dbAccess sqlite} {
        set script [string map [list @DB@ [list [file join $dir $side-$round.db]]] \
                        [dict get $children $side]]
        lassign [string trim [exec [info nameofexecutable] << $script]] count micros
        if {$count != $rows} {
            puts stderr "$side loaded $count records instead of $rows"
            exit 1
        }
        set seconds [expr {$micros / 1e6}]
        puts [format "%-9s round %d %8d records  %8.3f s" $side $round $count $seconds]
        if {![dict exists $best $side] || $seconds < [dict get $best $side]} {
            dict set best $side $seconds
        }
    }
}
file delete -force $dir

puts [format "ratio best time dbAccess/sqlite over %d records: %.3f" $rows \
          [expr {[dict get $best dbAccess] / [dict get $best sqlite]}]]
