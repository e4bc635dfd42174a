# Shared by the Tcl benchmark scripts: their words (the extension's path,
# then ?--rows=N?, 1,000,000 by default) and a fresh working folder, which
# the script removes when done.
lassign $argv library option
set rows 1000000
if {[regexp {^--rows=([0-9]+)$} $option -> n]} {set rows $n}

set dir [file join [expr {[info exists env(TMPDIR)] ? $env(TMPDIR) : "/tmp"}] \
             [file rootname [file tail $argv0]]-[pid]]
file mkdir $dir
