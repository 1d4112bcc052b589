# The layout of the installed headers (cmake/stage_headers.cmake) on made-up trees: each case
# writes a few headers under a scratch source root and lays them out for its module folders. A
# passing case must give exactly the expected headers, with the tree's includes spelled as
# installed; a refused one must name the header and the include, and lay out nothing.
# Run with -DSOURCE_ROOT=<the project> -DWORK=<a scratch folder>.

# The cases: name, module folders, the files of the tree ("path=text", lines separated by "\n"),
# and what is expected: "pass" and the headers laid out, or "fail" and what the refusal names.
set(case_names
    contract_headers_only chain_into_the_platform own_seam_refused internal_refused
    outside_the_tree_refused)

set(contract_headers_only_dirs runtime/cells)
set(contract_headers_only_files
    "runtime/cells/cell.h=#pragma once\n#include <cstdint>"
    "runtime/cells/strings.h=#pragma once\n#include \"runtime/cells/cell.h\""
    "runtime/cells/hunks_testing.h=#pragma once"
    "runtime/cells/internal/store.h=#pragma once"
    "runtime/cells/cell.cpp=#include \"runtime/cells/internal/store.h\"")
set(contract_headers_only_expect pass runtime/cells/cell.h runtime/cells/strings.h)

# A contract header that includes the platform's header, which includes one of a system's
# folders: both come along, whatever their #if, and the spacing of an include stays.
set(chain_into_the_platform_dirs runtime/streams)
set(chain_into_the_platform_files
    "runtime/streams/streams.h=#pragma once\n#  include \"platform/locks.h\""
    "platform/locks.h=#pragma once\n#if defined(_WIN32)\n#include \"platform/windows/lock_state.h\"\n#else\n#include \"platform/posix/lock_state.h\"\n#endif"
    "platform/posix/lock_state.h=#pragma once"
    "platform/windows/lock_state.h=#pragma once"
    "platform/files.h=#pragma once")
set(chain_into_the_platform_expect
    pass platform/locks.h platform/posix/lock_state.h platform/windows/lock_state.h
    runtime/streams/streams.h)
set(chain_into_the_platform_spelled
    "runtime/streams/streams.h=#  include <varno/platform/locks.h>"
    "platform/locks.h=#include <varno/platform/windows/lock_state.h>")

set(own_seam_refused_dirs runtime/cells)
set(own_seam_refused_files
    "runtime/cells/cell.h=#pragma once\n#include \"runtime/cells/hunks_testing.h\""
    "runtime/cells/hunks_testing.h=#pragma once")
set(own_seam_refused_expect fail "runtime/cells/cell.h" "runtime/cells/hunks_testing.h")

set(internal_refused_dirs runtime/forms)
set(internal_refused_files
    "runtime/forms/forms.h=#pragma once\n#include \"runtime/cells/cell.h\""
    "runtime/cells/cell.h=#pragma once\n#include \"platform/internal/spans.h\""
    "platform/internal/spans.h=#pragma once")
set(internal_refused_expect fail "runtime/cells/cell.h" "platform/internal/spans.h")

set(outside_the_tree_refused_dirs runtime/process)
set(outside_the_tree_refused_files
    "runtime/process/process.h=#pragma once\n#include \"program/zeltra.h\""
    "program/zeltra.h=#pragma once")
set(outside_the_tree_refused_expect fail "runtime/process/process.h" "program/zeltra.h")

set(failures)
foreach(name ${case_names})
  set(root ${WORK}/${name})
  file(REMOVE_RECURSE ${root})
  foreach(entry ${${name}_files})
    string(FIND "${entry}" "=" at)
    string(SUBSTRING "${entry}" 0 ${at} path)
    math(EXPR at "${at} + 1")
    string(SUBSTRING "${entry}" ${at} -1 text)
    file(WRITE ${root}/tree/${path} "${text}\n")
  endforeach()
  list(JOIN ${name}_dirs "," dirs)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -DSOURCE_ROOT=${root}/tree -DOUTPUT=${root}/include -DDIRS=${dirs}
            -DSTAMP=${root}/stamp -P ${SOURCE_ROOT}/cmake/stage_headers.cmake
    RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE errors)
  set(expect ${${name}_expect})
  list(POP_FRONT expect outcome)
  if(outcome STREQUAL "pass")
    set(laid_out)
    if(EXISTS ${root}/include/varno)
      file(GLOB_RECURSE laid_out RELATIVE ${root}/include/varno ${root}/include/varno/*)
      list(SORT laid_out)
    endif()
    if(NOT result EQUAL 0 OR NOT EXISTS ${root}/stamp)
      list(APPEND failures "${name}: refused: ${errors}")
    elseif(NOT laid_out STREQUAL expect)
      list(APPEND failures "${name}: laid out \"${laid_out}\", expected \"${expect}\"")
    endif()
    foreach(entry ${${name}_spelled})
      string(FIND "${entry}" "=" at)
      string(SUBSTRING "${entry}" 0 ${at} path)
      math(EXPR at "${at} + 1")
      string(SUBSTRING "${entry}" ${at} -1 line)
      file(READ ${root}/include/varno/${path} text)
      string(FIND "${text}" "${line}\n" found)
      if(found EQUAL -1)
        list(APPEND failures "${name}: ${path} does not hold \"${line}\": ${text}")
      endif()
    endforeach()
  else()
    if(result EQUAL 0 OR EXISTS ${root}/stamp OR EXISTS ${root}/include/varno)
      list(APPEND failures "${name}: not refused")
    endif()
    foreach(named ${expect})
      string(FIND "${errors}" "${named}" found)
      if(found EQUAL -1)
        list(APPEND failures "${name}: the refusal does not name ${named}: ${errors}")
      endif()
    endforeach()
  endif()
endforeach()

if(failures)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "stage_headers.cmake:\n  ${text}")
endif()
list(LENGTH case_names count)
message(STATUS "${count} cases of the installed headers' layout")
