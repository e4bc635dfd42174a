# The main job of the Tcl extension, end to end: connect to a database,
# (re)create a table, bulk-load a delimited file into it with one record
# rejected by the database, and read the rows back into a Tcl array.
#
#   tclsh main.tcl <libquorvan.so> ?connect-string? ?user? ?password?
#
# The Oracle client library (or ocilite's) must be on LD_LIBRARY_PATH.  With
# ocilite, an empty connect string names its default database,
# $OCILITE_DIR/default.db.
lassign $argv library connectString user password
if {$library eq ""} {
    puts stderr "usage: tclsh main.tcl <libquorvan.so> ?connect-string? ?user? ?password?"
    exit 2
}
if {[llength $argv] < 3} {set user scott}
if {[llength $argv] < 4} {set password tiger}
load $library

# pgconnect takes the password scrambled.  A failed connect ends the job with
# its reason on one line (the client's texts may end in a line feed).
if {[catch {pgconnect $connectString $user [pgcrypt $password]} cnx]} {
    puts stderr "cannot connect to \"$connectString\" as $user:\
                 [regsub -all {\s*\n\s*} [string trim $cnx] { }]"
    exit 1
}

# Left over by an earlier run?  Then start again from an empty table.
catch {pgexecute $cnx "drop table example_staff"}
pgexecute $cnx "create table example_staff (id number primary key, name varchar2(30),
                                            city varchar2(20), salary number(10,2))"

# The sample file: one record per line, fields separated by "|_|" (the
# loader's default separator); the record that repeats id 3 is rejected by the
# primary key and copied, with Oracle's error, to the rejection file.
set input [file join [file dirname [file normalize [info script]]] staff.txt]
set rejections [file join [expr {[info exists env(TMPDIR)] ? $env(TMPDIR) : "/tmp"}] \
                    example_staff-[pid].rej]
dbAccess setConnect $cnx
dbAccess insertData $input $rejections example_staff \
    {{id string 10} {name string 30} {city string 20} {salary string 12}} ::rejected ::loaded
puts "loaded $loaded record(s), rejected $rejected"
if {[file exists $rejections]} {
    set f [open $rejections]
    foreach line [split [string trimright [read $f] \n] \n] {puts "  rejected: $line"}
    close $f
    file delete $rejections
}

# Every row into the array staff, one element per row keyed by its id
# (column 0), holding the name, city and salary (columns 1 to 3) as a list.
set count [pgselect $cnx "select id, name, city, salary from example_staff" staff 0 id, {0} {1 2 3}]
puts "$count row(s) read back:"
foreach key [lsort -dictionary [array names staff]] {
    lassign $staff($key) name city salary
    puts [format "  %-6s %-16s %-12s %10s" $key $name $city $salary]
}

pgdisconnect $cnx
