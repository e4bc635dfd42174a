# The entry-point table against three client libraries.  The loader reads the
# library path at start-up, so each case is a process of its own; the program
# must not link the client itself (nothing else may provide libclntsh.so).
#   oralib.full        our client (all thirty names)
#   oralib.lacking_*   a stub libclntsh.so without one name
#   oralib.no_library  an empty folder
add_executable(oralib_load ${CMAKE_CURRENT_SOURCE_DIR}/oralib/oralib_load.cpp)
target_link_libraries(oralib_load PRIVATE brindel test_support GTest::gtest_main Threads::Threads
                      ${CMAKE_DL_LIBS})
add_dependencies(oralib_load clntsh)

set(ORALIB_EMPTY_DIR ${CMAKE_CURRENT_BINARY_DIR}/oralib/empty)
file(MAKE_DIRECTORY ${ORALIB_EMPTY_DIR})

foreach(missing 6 29)
  set(stub oralib_stub_${missing})
  add_library(${stub} SHARED ${CMAKE_CURRENT_SOURCE_DIR}/oralib/clntsh_stub.c)
  target_compile_definitions(${stub} PRIVATE STUB_MISSING=${missing})
  set_target_properties(${stub} PROPERTIES
    OUTPUT_NAME clntsh
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/oralib/lacking_${missing})
  add_dependencies(oralib_load ${stub})
  add_test(NAME oralib.lacking_${missing}
           COMMAND oralib_load --gtest_filter=LackingOne.*)
  set_tests_properties(oralib.lacking_${missing} PROPERTIES ENVIRONMENT
    "LD_LIBRARY_PATH=${CMAKE_CURRENT_BINARY_DIR}/oralib/lacking_${missing};ORALIB_MISSING=${missing}")
endforeach()

add_test(NAME oralib.full COMMAND oralib_load --gtest_filter=FullLibrary.*)
set_tests_properties(oralib.full PROPERTIES ENVIRONMENT
  "LD_LIBRARY_PATH=$<TARGET_FILE_DIR:clntsh>")

add_test(NAME oralib.no_library COMMAND oralib_load --gtest_filter=NoLibrary.*)
set_tests_properties(oralib.no_library PROPERTIES ENVIRONMENT
  "LD_LIBRARY_PATH=${ORALIB_EMPTY_DIR}")
