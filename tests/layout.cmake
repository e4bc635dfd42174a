# The shape of the tree, checked on the sources themselves:
#   layout.function_length  no function of the libraries or the client longer
#                           than 80 lines, tables excepted (layout/long_tables.txt)
#   layout.query_map        every file and function that README.md's path of a
#                           query names is still there
find_program(TCLSH NAMES tclsh8.6 tclsh REQUIRED)
add_test(NAME layout.function_length
         COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/layout/function_length.sh)
add_test(NAME layout.query_map
         COMMAND ${TCLSH} ${CMAKE_CURRENT_SOURCE_DIR}/layout/query_map.tcl ${PROJECT_SOURCE_DIR})
