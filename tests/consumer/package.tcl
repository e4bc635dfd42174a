# The installed extension as a plain tclsh finds it: with the installation's
# library folder on auto_path, `package require` loads it.  Writes the version
# it got and the row it writes and reads back.
#   tclsh package.tcl <library folder> <database>
lassign $argv libdir database
lappend auto_path $libdir
puts "quorvan [package require quorvan]"
set cnx [pgconnect $database scott [pgcrypt tiger]]
pgexecute $cnx "create table notes (id number, text varchar2(40))"
pgexecute $cnx "insert into notes values (1, 'hello')"
set cursor [pgcursor $cnx "select id, text from notes"]
while {[set row [pgcontinue $cursor]] ne ""} {puts $row}
pgdisconnect $cnx
