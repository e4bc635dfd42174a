# The libraries from a user's own build (tests/consumer/run.sh): installed
# package through find_package and pkg-config, and the source tree through
# add_subdirectory; the installed Tcl package from a plain tclsh.  Not in sanitizer builds: the outside programs would need
# the sanitizer runtime too.
if(NOT SANITIZE)
  find_program(TCLSH NAMES tclsh8.6 tclsh REQUIRED)
  add_test(NAME consumer
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/consumer/run.sh ${PROJECT_SOURCE_DIR}
                   ${PROJECT_BINARY_DIR} ${CMAKE_INSTALL_LIBDIR} ${CMAKE_COMMAND}
                   ${CMAKE_CXX_COMPILER} ${PROJECT_VERSION} ${TCLSH})
  set_tests_properties(consumer PROPERTIES TIMEOUT 120)
endif()
