# Run after a test program links (cmake -P, see CorvaTestEntries.cmake):
# lists the program's cases and writes its ctest entries, whole suites
# gathered in listing order until an entry holds CASES_PER_ENTRY cases.
#
# Inputs: PROGRAM, NAME (the entries' prefix), OUTPUT, RESULTS_DIR,
# CASES_PER_ENTRY, CASE_TIMEOUT, LSAN_SUPPRESSIONS.

# Listing runs no case: leaks are the entries' business.
set(ENV{ASAN_OPTIONS} "detect_leaks=0")
execute_process(COMMAND "${PROGRAM}" --gtest_list_tests
  RESULT_VARIABLE status
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE listing_errors
  TIMEOUT 120)

set(properties "LABELS [==[${NAME}]==] ENVIRONMENT [==[CORVA_TEST_CASE_TIMEOUT=${CASE_TIMEOUT}]==]")
if(LSAN_SUPPRESSIONS)
  string(APPEND properties
    " ENVIRONMENT_MODIFICATION [==[LSAN_OPTIONS=string_append::suppressions=${LSAN_SUPPRESSIONS}]==]")
endif()

if(NOT status EQUAL 0)
  # One entry that lists again, so that ctest shows why the program fails.
  file(WRITE "${OUTPUT}" "add_test([==[${NAME}/listing]==] [==[${PROGRAM}]==] --gtest_list_tests)\n")
  message(WARNING "${PROGRAM} --gtest_list_tests failed (${status}): ${listing_errors}")
  return()
endif()

# Suite lines end with a dot ("Suite.", "Instance/Suite.", "Typed/0."), case
# lines are indented; parameter comments ("  # GetParam() = ...") go first,
# and with them anything that would upset a CMake list.
string(REGEX REPLACE "[ \t]+#[^\n]*" "" listing "${listing}")
string(REGEX REPLACE "[;\\[\\]\\\\]" "" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")

set(suites "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([A-Za-z0-9_/]+)\\.$")
    set(suite "${CMAKE_MATCH_1}")
    list(APPEND suites "${suite}")
    set(count_${suite} 0)
  elseif(line MATCHES "^  [A-Za-z0-9_/]+$" AND DEFINED suite)
    math(EXPR count_${suite} "${count_${suite}} + 1")
  endif()
endforeach()

file(MAKE_DIRECTORY "${RESULTS_DIR}")
set(text "")
set(index 0)
set(group "")
set(group_cases 0)
list(LENGTH suites suite_total)
set(position 0)
foreach(suite IN LISTS suites)
  list(APPEND group "${suite}")
  math(EXPR group_cases "${group_cases} + ${count_${suite}}")
  math(EXPR position "${position} + 1")
  if(group_cases LESS CASES_PER_ENTRY AND position LESS suite_total)
    continue()
  endif()

  list(GET group 0 first)
  list(GET group -1 last)
  list(LENGTH group group_size)
  if(group_size EQUAL 1)
    set(entry "${NAME}/${first}")
  else()
    set(entry "${NAME}/${first}..${last}")
  endif()
  math(EXPR index "${index} + 1")
  list(TRANSFORM group APPEND ".*")
  list(JOIN group ":" filter)
  # The case limit is kept inside the program; ctest's own limit only stops
  # an entry that hangs outside its cases (start-up, exit, the leak check).
  math(EXPR entry_timeout "${CASE_TIMEOUT} + 10 * ${group_cases}")
  string(APPEND text
    "add_test([==[${entry}]==] [==[${PROGRAM}]==] [==[--gtest_filter=${filter}]==] "
    "[==[--gtest_output=xml:${RESULTS_DIR}/${NAME}-${index}.xml]==])\n"
    "set_tests_properties([==[${entry}]==] PROPERTIES TIMEOUT ${entry_timeout} ${properties})\n")
  set(group "")
  set(group_cases 0)
endforeach()

# Written only when it changes, so that ctest's view stays put across relinks.
set(old_text "")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old_text)
endif()
if(NOT old_text STREQUAL text)
  file(WRITE "${OUTPUT}" "${text}")
endif()
