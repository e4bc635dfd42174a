# The installed extension as a plain tclsh finds it: with the installation's
# library folder on auto_path, `package require` loads it (or `load` by its
# file).  Writes the version it got ("loaded" for `load`) and the row it
# writes and reads back.
#   tclsh package.tcl <library folder> <database> package|load
lassign $argv libdir database how
if {$how eq "load"} {
    load [file join $libdir libquorvan.so]
    puts loaded
} else {
    lappend auto_path $libdir
    puts "quorvan [package require quorvan]"
}
set cnx [pgconnect $database scott [pgcrypt tiger]]
pgexecute $cnx "create table notes (id number, text varchar2(40))"
pgexecute $cnx "insert into notes values (1, 'hello')"
set cursor [pgcursor $cnx "select id, text from notes"]
while {[set row [pgcontinue $cursor]] ne ""} {puts $row}
pgdisconnect $cnx
