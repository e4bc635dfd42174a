# "pgselect" against SQLite's own Tcl binding: the same 1,000,000 rows of
# five columns read into a Tcl array of the same layout (element P,<row>
# holding the row's values as a list), each in a tclsh of its own, so that
# each reports its own peak memory.
#
#   tclsh tcl_select_bench.tcl <libquorvan.so> ?--rows=N?
#
# The client library must be on LD_LIBRARY_PATH.  Prints the time of the
# read and the peak resident memory of each side, and their ratios
# (pgselect over SQLite).
package require sqlite3

source [file join [file dirname [info script]] tcl_bench_support.tcl]
set database [file join $dir bench.db]

# The table, filled directly through SQLite (much quicker than inserts
# through the client); the declared types are what the client describes.
sqlite3 db $database
db eval {
    create table bench_rows (id number(10), name varchar2(30), amount number(12,2),
                             code varchar2(10), qty number(10))
}
db transaction {
    for {set i 1} {$i <= $rows} {incr i} {
        set name "name $i"
        set amount [expr {$i % 100000 + 0.25}]
        set code [format C%03d [expr {$i % 1000}]]
        set qty [expr {$i % 97}]
        db eval {insert into bench_rows values ($i, $name, $amount, $code, $qty)}
    }
}
db close

set query "select id, name, amount, code, qty from bench_rows"

# Each child prints "<rows> <microseconds>" for the read, then its peak
# resident memory in kB (VmHWM).
set peak {
    set status [open /proc/self/status]
    regexp {VmHWM:\s+([0-9]+)} [read $status] -> kB
    close $status
    puts $kB
}
set children [dict create \
    pgselect [string map [list @LIB@ [list $library] @DB@ [list $database] @SQL@ [list $query]] {
        load @LIB@
        set cnx [pgconnect @DB@ bench [pgcrypt bench]]
        set start [clock microseconds]
        set n [pgselect $cnx @SQL@ ::A 0 P]
        puts "$n [expr {[clock microseconds] - $start}]"
    }] \
    sqlite [string map [list @DB@ [list $database] @SQL@ [list $query]] {
        package require sqlite3
        sqlite3 db @DB@
        set start [clock microseconds]
        set n 0
        db eval @SQL@ {
            set ::A(P,$n) [list $id $name $amount $code $qty]
            incr n
        }
        puts "$n [expr {[clock microseconds] - $start}]"
    }]]

foreach side {pgselect sqlite} {
    set output [exec [info nameofexecutable] << "[dict get $children $side]\n$peak"]
    lassign [split [string trim $output] \n] read kB
    lassign $read count micros
    if {$count != $rows} {
        puts stderr "$side read $count rows instead of $rows"
        exit 1
    }
    dict set seconds $side [expr {$micros / 1e6}]
    dict set memory $side $kB
    puts [format "%-9s %8d rows  %8.3f s  peak %8d kB" $side $count [expr {$micros / 1e6}] $kB]
}
file delete -force $dir

puts [format "ratio time pgselect/sqlite over %d rows: %.3f" $rows \
          [expr {[dict get $seconds pgselect] / [dict get $seconds sqlite]}]]
puts [format "ratio peak memory pgselect/sqlite over %d rows: %.3f" $rows \
          [expr {double([dict get $memory pgselect]) / [dict get $memory sqlite]}]]
