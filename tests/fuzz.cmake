# Fuzz targets (libFuzzer) of the list splitter and of the bulk loader's
# input reader (whole loads into a table), built when the compiler is clang.
# Each runs briefly under CTest; a longer run: tests/<target>
# -max_total_time=60 (from the build folder, with LD_LIBRARY_PATH on the
# client).
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  foreach(target splitlist_fuzz:20000 file_reader_fuzz:1000)
    string(REPLACE ":" ";" target ${target})
    list(GET target 1 runs)
    list(GET target 0 target)
    add_executable(${target} ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/${target}.cpp)
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer)
    target_link_options(${target} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${target} PRIVATE quorvan clntsh)
    add_test(NAME fuzz.${target} COMMAND ${target} -runs=${runs} -seed=1)
    set_tests_properties(fuzz.${target} PROPERTIES ENVIRONMENT
      "LD_LIBRARY_PATH=$<TARGET_FILE_DIR:clntsh>")
  endforeach()
  target_include_directories(splitlist_fuzz PRIVATE ${TCL_INCLUDE_DIR})
  find_library(TCL_LIBRARY NAMES tcl8.6 tcl REQUIRED)
  target_link_libraries(splitlist_fuzz PRIVATE ${TCL_LIBRARY})
endif()
