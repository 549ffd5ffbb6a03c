# Registers a GoogleTest program with ctest as a few entries, each one process
# running a group of whole test suites (--gtest_filter=SuiteA.*:SuiteB.*),
# instead of one process per case: under the sanitizers a process costs a
# fifth of a second to start and to run the leak check at its exit. Eighty
# cases an entry (not forty) cut the test programs' CPU time by a tenth on
# two cores; their longest entries stay well below the play suites', which
# bound the run on many cores.
#
# After every link the program lists its cases (CorvaTestEntriesList.cmake)
# and the entries are written from that list; ctest reads them through the
# directory's test include files. Each entry writes GoogleTest's XML report
# into <build>/test-results, where scripts/test finds the slowest cases.
#
#   corva_add_test_entries(<target>
#     [CASES_PER_ENTRY <n>]        cases gathered into one entry (default 80)
#     [CASE_TIMEOUT <seconds>]     limit of one case, kept by the program (300)
#     [LSAN_SUPPRESSIONS <file>])  passed through LSAN_OPTIONS

set(CORVA_TEST_ENTRIES_LIST_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/CorvaTestEntriesList.cmake")

function(corva_add_test_entries target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "CASES_PER_ENTRY;CASE_TIMEOUT;LSAN_SUPPRESSIONS" "")
  if(NOT arg_CASES_PER_ENTRY)
    set(arg_CASES_PER_ENTRY 80)
  endif()
  if(NOT arg_CASE_TIMEOUT)
    set(arg_CASE_TIMEOUT 300)
  endif()
  # corva_tests_Runtime_Core's entries are Runtime_Core/<suites>.
  string(REGEX REPLACE "^corva_tests_" "" short "${target}")
  set(entries_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_entries.cmake")
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_include.cmake")

  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND "${CMAKE_COMMAND}"
      "-DPROGRAM=$<TARGET_FILE:${target}>"
      "-DNAME=${short}"
      "-DOUTPUT=${entries_file}"
      "-DRESULTS_DIR=${PROJECT_BINARY_DIR}/test-results"
      "-DCASES_PER_ENTRY=${arg_CASES_PER_ENTRY}"
      "-DCASE_TIMEOUT=${arg_CASE_TIMEOUT}"
      "-DLSAN_SUPPRESSIONS=${arg_LSAN_SUPPRESSIONS}"
      -P "${CORVA_TEST_ENTRIES_LIST_SCRIPT}"
    BYPRODUCTS "${entries_file}"
    VERBATIM)

  file(WRITE "${include_file}"
    "if(EXISTS \"${entries_file}\")\n"
    "  include(\"${entries_file}\")\n"
    "else()\n"
    "  add_test(${short}_NOT_BUILT ${target}_NOT_BUILT)\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
