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
