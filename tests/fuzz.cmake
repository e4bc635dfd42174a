# Fuzz targets (libFuzzer) of the list splitter and the bulk loader's input
# reader, built when the compiler is clang.  Each runs briefly under CTest;
# a longer run: tests/<target> -max_total_time=60 (from the build folder,
# with LD_LIBRARY_PATH on the client).
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  foreach(target splitlist_fuzz file_reader_fuzz)
    add_executable(${target} ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/${target}.cpp)
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer)
    target_link_options(${target} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${target} PRIVATE quorvan)
    add_test(NAME fuzz.${target} COMMAND ${target} -runs=20000 -seed=1)
    set_tests_properties(fuzz.${target} PROPERTIES ENVIRONMENT
      "LD_LIBRARY_PATH=${CMAKE_BINARY_DIR}/client")
  endforeach()
  target_include_directories(splitlist_fuzz PRIVATE ${TCL_INCLUDE_DIR})
  find_library(TCL_LIBRARY NAMES tcl8.6 tcl REQUIRED)
  target_link_libraries(splitlist_fuzz PRIVATE ${TCL_LIBRARY})
endif()
