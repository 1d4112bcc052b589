# The include check (tools/check_includes.cmake) on made-up modules: each case writes one source
# file under a scratch source root, runs the check with the allowed folders given, and compares
# whether it passed. Run with -DSOURCE_ROOT=<the project> -DWORK=<a scratch folder>.
set(cases
    # name | path of the file | its include line | allowed folders | expected
    "own_header|runtime/cells/a.cpp|#include \"runtime/cells/cell.h\"|runtime/cells|pass"
    "dependency_header|runtime/forms/a.cpp|#include \"runtime/numbers/integers.h\"|runtime/forms,runtime/numbers|pass"
    "undeclared_module|runtime/cells/a.cpp|#include \"runtime/forms/forms.h\"|runtime/cells,platform|fail"
    "indented_include|runtime/cells/a.cpp|  #  include \"runtime/forms/forms.h\"|runtime/cells|fail"
    "platform_folder_of_another_system|runtime/streams/a.cpp|#include \"platform/posix/machine.h\"|runtime/streams,platform|fail"
    "platform_names_its_own_folders|platform/locks.h|#include \"platform/windows/lock_state.h\"|platform|pass"
    "platform_includes_the_runtime|platform/posix/a.cpp|#include \"runtime/cells/cell.h\"|platform|fail"
    "system_header_outside_platform|runtime/streams/a.cpp|#include <unistd.h>|runtime/streams|fail"
    "sys_header_outside_platform|runtime/cells/a.cpp|#include <sys/mman.h>|runtime/cells|fail"
    "system_header_in_platform|platform/posix/a.cpp|#include <sys/mman.h>|platform|pass"
    "standard_library|runtime/cells/a.cpp|#include <cstdint>|runtime/cells|pass")

set(failures)
foreach(entry ${cases})
  string(REPLACE "|" ";" fields "${entry}")
  list(GET fields 0 name)
  list(GET fields 1 path)
  list(GET fields 2 line)
  list(GET fields 3 allowed)
  list(GET fields 4 expected)
  string(REPLACE "," ";" allowed "${allowed}")
  set(root ${WORK}/${name})
  file(REMOVE_RECURSE ${root})
  file(WRITE ${root}/${path} "// a case of the include check\n${line}\n")
  file(WRITE ${root}/manifest.cmake
       "set(MODULE \"${name}\")\nset(FILES \"${root}/${path}\")\nset(ALLOWED \"${allowed}\")\n")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -DSOURCE_ROOT=${root} -DMANIFEST=${root}/manifest.cmake
            -DSTAMP=${root}/stamp -P ${SOURCE_ROOT}/tools/check_includes.cmake
    RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE errors)
  if(result EQUAL 0 AND EXISTS ${root}/stamp)
    set(got pass)
  elseif(NOT result EQUAL 0 AND NOT EXISTS ${root}/stamp AND errors MATCHES "${path}")
    set(got fail)
  else()
    set(got "inconsistent (exit ${result})")
  endif()
  if(NOT got STREQUAL expected)
    list(APPEND failures "${name}: expected ${expected}, got ${got}")
  endif()
endforeach()

if(failures)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "include check cases failed:\n  ${text}")
endif()
