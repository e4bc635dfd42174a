# Shared by the Tcl test scripts: tcltest, the extension loaded from the path
# given as the script's argument, a fresh database folder for the client, and
# an exit status that tells CTest whether every test passed.
package require tcltest 2
namespace import ::tcltest::*

set quorvanLibrary [lindex $argv 0]
set argv {}

# A fresh folder of the client's databases, removed at the end.
set dbDir [file join [expr {[info exists env(TMPDIR)] ? $env(TMPDIR) : "/tmp"}] \
               quorvan-[pid]-[clock clicks]]
file mkdir $dbDir
set env(OCILITE_DIR) $dbDir

load $quorvanLibrary

# A text file written whole, without translation of line ends.
proc writeFile {path content} {
    set f [open $path w]
    fconfigure $f -translation binary
    puts -nonewline $f $content
    close $f
}

proc readFile {path} {
    set f [open $path r]
    fconfigure $f -translation binary
    set content [read $f]
    close $f
    return $content
}

# Ends the script: the summary, then a failing exit status when a test failed.
proc finish {} {
    set failed $::tcltest::numTests(Failed)
    cleanupTests
    file delete -force $::dbDir
    exit [expr {$failed > 0}]
}

# Runs a script in a fresh tclsh that has loaded the extension and answers
# what it wrote on both streams (trace lines are on the error stream).
proc runChild {script} {
    exec [info nameofexecutable] << "load [list $::quorvanLibrary]\n$script" 2>@1
}

# Trace lines without their "[source:line]" prefix.
proc traceLines {text} {
    set out {}
    foreach line [split $text \n] {
        regsub {^\[[^\]]*:[0-9]+\]} $line {} line
        if {$line ne ""} {lappend out $line}
    }
    return $out
}

# A connection to the client's default database.
proc connect {} {
    pgconnect {} scott [pgcrypt tiger]
}

# The rows of a table, counted by an update that changes nothing.
proc countRows {cnx table} {
    pgexecute $cnx "update $table set id = id" ::rowCount
    return $::rowCount(NB_ROWS)
}
