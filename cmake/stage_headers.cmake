# Lays out the runtime's installed headers (cmake -P; cmake/library.cmake runs it at build time).
#
#   cmake -DSOURCE_ROOT=<tree> -DOUTPUT=<folder> -DDIRS=<folder,...> -DSTAMP=<file>
#     -P cmake/stage_headers.cmake
#
# The installed headers are the contract headers of the runtime's modules (the headers of each
# folder of DIRS, not those of its internal/ folder nor the test seams *_testing.h) and every
# header of the tree that they include, directly or not (the platform's). Each one goes to
# OUTPUT/varno/<its path in the tree>, with its includes of the tree spelled as installed:
#   #include "runtime/cells/cell.h"   becomes   #include <varno/runtime/cells/cell.h>
# so that a program needs only the include folder above varno/ (<prefix>/include). Each one
# refuses a language below C++20 with an #error that says "needs C++20". An installed
# header that would include an internal header, a test seam or a header outside runtime/ and
# platform/ fails the step, naming both. OUTPUT/varno is laid out anew each time, so a header
# that left the contract leaves the install too; OUTPUT/headers.txt lists the headers laid out.
cmake_minimum_required(VERSION 3.25)

foreach(variable SOURCE_ROOT OUTPUT DIRS STAMP)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "stage_headers: ${variable} is not set")
  endif()
endforeach()

string(REPLACE "," ";" DIRS "${DIRS}")

# What every installed header holds after its `#pragma once`.
set(language_check [=[#pragma once
#if __cplusplus < 202002L && !(defined(_MSVC_LANG) && _MSVC_LANG >= 202002L)
#error "the varno runtime needs C++20 (-std=c++20 or later)"
#endif
]=])
set(pending)
foreach(dir ${DIRS})
  file(GLOB headers RELATIVE ${SOURCE_ROOT} ${SOURCE_ROOT}/${dir}/*.h)
  list(FILTER headers EXCLUDE REGEX "_testing\\.h$")
  list(APPEND pending ${headers})
endforeach()

set(installed)
set(failures)
while(pending)
  list(POP_FRONT pending header)
  if(header IN_LIST installed)
    continue()
  endif()
  list(APPEND installed ${header})
  file(READ ${SOURCE_ROOT}/${header} text)
  # The quoted includes of the header, each of which must be one of the tree's installable ones.
  string(REGEX MATCHALL "#[ \t]*include[ \t]*\"[^\"]+\"" includes "${text}")
  foreach(line ${includes})
    string(REGEX REPLACE "^#[ \t]*include[ \t]*\"([^\"]+)\"$" "\\1" included "${line}")
    if(included MATCHES "/internal/" OR included MATCHES "_testing\\.h$" OR
       NOT included MATCHES "^(runtime|platform)/" OR NOT EXISTS ${SOURCE_ROOT}/${included})
      list(APPEND failures
           "${header} includes \"${included}\": an internal header, a test seam or no header of runtime/ or platform/")
    else()
      list(APPEND pending ${included})
    endif()
  endforeach()
  string(REGEX REPLACE "#([ \t]*)include([ \t]*)\"((runtime|platform)/[^\"]+)\""
                       "#\\1include\\2<varno/\\3>" text "${text}")
  # Below C++20 each header says so first, before the compiler stumbles on what C++20 brought.
  string(REPLACE "#pragma once\n" "${language_check}" text "${text}")
  set(staged_${header} "${text}")
endwhile()

if(failures)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "The installed headers would not compile on their own:\n  ${text}")
endif()

file(REMOVE_RECURSE ${OUTPUT}/varno)
list(SORT installed)
foreach(header ${installed})
  file(WRITE ${OUTPUT}/varno/${header} "${staged_${header}}")
endforeach()
list(JOIN installed "\n" list)
file(WRITE ${OUTPUT}/headers.txt "${list}\n")
file(WRITE ${STAMP} "")
