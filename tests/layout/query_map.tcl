# Checks README.md's "path of a query" against the tree: every file the map
# names must exist, and every function written as `name` (`file`) must still
# be found in that file's code, defined or called ("name(").  A Tcl command
# (`pgselect`) is found by its quoted name.  The map must start at the Tcl
# command and reach SQLite's step.
#   tclsh query_map.tcl <project folder>
set root [lindex $argv 0]
set f [open [file join $root README.md] r]
fconfigure $f -encoding utf-8
set readme [read $f]
close $f

if {![regexp {\n## For contributors: the path of a query\n(.*?)\n##} $readme -> map]} {
    puts "README.md has no section \"For contributors: the path of a query\""
    exit 1
}
set failures {}
proc fail {text} { lappend ::failures $text }
# A file's text without its comments: a name only mentioned there is gone.
proc source_text {path} {
    set f [open [file join $::root $path] r]
    set text [read $f]
    close $f
    regsub -all {/\*.*?\*/} $text {} text
    regsub -all {//[^\n]*} $text {} text
    return $text
}

set pathPattern {^[\w.-]+(/[\w.-]+)+\.(cpp|h|tcl)$}
foreach {- token} [regexp -all -inline {`([^`]+)`} $map] {
    if {[regexp $pathPattern $token] && ![file isfile [file join $root $token]]} {
        fail "the map names $token, which does not exist"
    }
}

set pairs [regexp -all -inline {`([\w:~]+)`\s+\(`([^`]+)`[,)]} $map]
foreach {- name path} $pairs {
    if {![file isfile [file join $root $path]]} continue
    set short [lindex [split $name :] end]
    if {[string match pg* $name]} {
        set pattern "\"$name\""
    } else {
        set pattern "\\m$short\\s*\\("
    }
    if {![regexp $pattern [source_text $path]]} {
        fail "the map names $name in $path, which has no $name"
    }
}

set names [lmap {- name -} $pairs {set name}]
if {[lindex $names 0] ne "pgselect" || "sqlite3_step" ni $names} {
    fail "the map must start at `pgselect` and reach `sqlite3_step` (it names: $names)"
}
foreach text $failures { puts $text }
puts "[expr {[llength $pairs] / 3}] functions and their files checked"
exit [expr {[llength $failures] > 0}]
