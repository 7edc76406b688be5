# Run at build time, after a test program is linked: lists the program's cases and writes a CTest
# file with one test per suite ("Suite" runs the program with --gtest_filter=Suite.*).
#   PROGRAM  the test program      OUTPUT   the CTest file to write
#   TIMEOUT  seconds per case      WORKDIR  where the tests run
#   COST     CTest's cost: the higher, the sooner a test starts
#   LOCK     a RESOURCE_LOCK every suite takes; none when empty
execute_process(COMMAND "${PROGRAM}" --gtest_list_tests
  OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE status TIMEOUT 60)
if(NOT status EQUAL 0)
  file(REMOVE "${OUTPUT}")
  message(FATAL_ERROR "${PROGRAM} --gtest_list_tests failed (${status}):\n${listing}${errors}")
endif()

# Brackets and semicolons mean something in a CMake list; the listing's comments may hold them.
string(REPLACE "[" "(" listing "${listing}")
string(REPLACE "]" ")" listing "${listing}")
string(REPLACE ";" "," listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")

set(suites)
set(suite)
foreach(line IN LISTS lines)
  if(line MATCHES "^([A-Za-z_][A-Za-z0-9_/]*)\\.(  #.*)?$")
    set(suite "${CMAKE_MATCH_1}")
    list(APPEND suites "${suite}")
    set(cases_${suite} 0)
  elseif(suite AND line MATCHES "^  [A-Za-z_]")
    math(EXPR cases_${suite} "${cases_${suite}} + 1")
  endif()
endforeach()

set(lock_property "")
if(LOCK)
  set(lock_property " RESOURCE_LOCK [==[${LOCK}]==]")
endif()

set(script "")
foreach(suite IN LISTS suites)
  # A suite may take as long as its cases may together, but a hang ends within 20 minutes.
  math(EXPR timeout "${TIMEOUT} * ${cases_${suite}}")
  if(timeout GREATER 1200)
    set(timeout 1200)
  endif()
  string(APPEND script
    "add_test([=[${suite}]=] [==[${PROGRAM}]==] [==[--gtest_filter=${suite}.*]==])\n"
    "set_tests_properties([=[${suite}]=] PROPERTIES WORKING_DIRECTORY [==[${WORKDIR}]==] TIMEOUT ${timeout} COST ${COST}${lock_property})\n")
endforeach()
file(WRITE "${OUTPUT}.new" "${script}")
file(RENAME "${OUTPUT}.new" "${OUTPUT}")
