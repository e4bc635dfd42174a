# Tcl scripts (tcltest) run by a plain tclsh that loads the built extension:
# one test per tests/tcl/*.test, given the extension's path as its argument.
find_program(TCLSH NAMES tclsh8.6 tclsh REQUIRED)

set(TCL_TEST_ENV "LD_LIBRARY_PATH=$<TARGET_FILE_DIR:clntsh>")
if(SANITIZE)
  # tclsh itself is not instrumented: the sanitizer runtimes must be loaded
  # ahead of everything for the extension to load at all.
  foreach(runtime libasan.so libubsan.so)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${runtime}
                    OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
    list(APPEND TCL_PRELOAD ${path})
  endforeach()
  string(REPLACE ";" ":" TCL_PRELOAD "${TCL_PRELOAD}")
  list(APPEND TCL_TEST_ENV "LD_PRELOAD=${TCL_PRELOAD}")
endif()

file(GLOB TCL_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tcl/*.test)
foreach(script ${TCL_TESTS})
  get_filename_component(name ${script} NAME_WE)
  add_test(NAME tcl.${name} COMMAND ${TCLSH} ${script} $<TARGET_FILE:quorvan>)
  set_tests_properties(tcl.${name} PROPERTIES ENVIRONMENT "${TCL_TEST_ENV}")
endforeach()

# The extension reaches Tcl only through the stub table: no Tcl symbol may be
# left for the dynamic linker, and libtcl must not be a dependency.
add_test(NAME tcl.stubs_only COMMAND sh -c
  "nm -D --undefined-only \"$1\" | grep -E ' U (Tcl|tcl)' && exit 1; \
   readelf -d \"$1\" | grep -i 'NEEDED.*libtcl' && exit 1; exit 0"
  sh $<TARGET_FILE:quorvan>)

# The README's main job (examples/main.tcl) run twice on a fresh default
# database: the second run must find its table and start again, and both must
# print what tests/tcl/example_main.expected holds.  Then with a connect
# string that names no database: the job must end with status 1 and print
# only tests/tcl/example_main_bad_connect.expected.  Only tclsh gets the
# sanitizer runtimes (the shell's tools are not built to run under them).
add_test(NAME tcl.example_main COMMAND sh -c
  "dir=$(mktemp -d) && trap 'rm -rf \"$dir\"' EXIT && \
   for run in 1 2; do \
     LD_PRELOAD=\"$TCLSH_PRELOAD\" OCILITE_DIR=\"$dir\" \"$1\" \"$2\" \"$3\" >\"$dir/out\" && \
     diff -u \"$4\" \"$dir/out\" || exit 1; \
   done; \
   LD_PRELOAD=\"$TCLSH_PRELOAD\" OCILITE_DIR=\"$dir\" \"$1\" \"$2\" \"$3\" nosuchdb >\"$dir/out\" 2>&1; \
   status=$?; [ $status -eq 1 ] || { echo \"bad connect: status $status\"; cat \"$dir/out\"; exit 1; }; \
   diff -u \"$5\" \"$dir/out\""
  sh ${TCLSH} ${PROJECT_SOURCE_DIR}/examples/main.tcl $<TARGET_FILE:quorvan>
  ${CMAKE_CURRENT_SOURCE_DIR}/tcl/example_main.expected
  ${CMAKE_CURRENT_SOURCE_DIR}/tcl/example_main_bad_connect.expected)
set_tests_properties(tcl.example_main PROPERTIES ENVIRONMENT
  "LD_LIBRARY_PATH=$<TARGET_FILE_DIR:clntsh>;TCLSH_PRELOAD=${TCL_PRELOAD}")
