# ctest pads every result line of a run to its longest test name: one long name widens all of
# them. This lists the tests of the build (ctest -N, which runs none) and fails when the result
# line of the longest name would be wider than WIDTH columns in a run of them all:
#
#   <i>/<count> Test #<i>: <name> ...***Timeout    0.02 sec
#
# (three places of as many digits as the count, the name and at least " ...", the widest short
# status, the time). Run with -DCTEST=<ctest> -DBUILD_DIR=<the build> -DWIDTH=<columns>.
execute_process(COMMAND ${CTEST} --test-dir ${BUILD_DIR} -N OUTPUT_VARIABLE listing
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "ctest -N failed (${status}):\n${listing}")
endif()
string(REGEX MATCHALL "Test +#[0-9]+: [^\n]*" entries "${listing}")
list(LENGTH entries count)
if(count EQUAL 0)
  message(FATAL_ERROR "ctest -N lists no tests:\n${listing}")
endif()
set(longest "")
foreach(entry IN LISTS entries)
  string(REGEX REPLACE "^Test +#[0-9]+: " "" name "${entry}")
  string(LENGTH "${name}" length)
  string(LENGTH "${longest}" longest_length)
  if(length GREATER longest_length)
    set(longest "${name}")
  endif()
endforeach()
string(LENGTH "${count}" digits)
string(LENGTH "${longest}" longest_length)
math(EXPR line_width "3 * ${digits} + 10 + ${longest_length} + 4 + 10 + 12")
message(STATUS "${count} tests; the longest name (${longest_length} characters) makes result "
               "lines of ${line_width} columns: ${longest}")
if(line_width GREATER WIDTH)
  message(FATAL_ERROR "ctest's result lines would be ${line_width} columns wide, more than "
                      "${WIDTH}: shorten ${longest}")
endif()
