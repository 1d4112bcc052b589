# The include check (cmake/check_includes.cmake) on made-up modules: each case writes one file
# under a scratch source root, runs the check with the module's own folders and the allowed
# folders given, and compares whether it passed; a refusal must name the file and the header and
# say why. Run with -DSOURCE_ROOT=<the project> -DWORK=<a scratch folder>.

cmake_policy(SET CMP0007 NEW)  # a case without a reason ends in an empty field

# varno_process's folders: its own, and the contract folders of the modules it links.
set(process_allowed
    "runtime/process,runtime/arguments,runtime/forms,runtime/streams,runtime/cells,runtime/exceptions,platform")
set(cases
    # name | path of the file | its include line | own folders | allowed folders | expected
    # | the reason a refusal gives
    "own_header|runtime/cells/a.cpp|#include \"runtime/cells/cell.h\"|runtime/cells|runtime/cells|pass|"
    "dependency_header|runtime/forms/a.cpp|#include \"runtime/numbers/integers.h\"|runtime/forms|runtime/forms,runtime/numbers|pass|"
    "undeclared_module|runtime/cells/a.cpp|#include \"runtime/forms/forms.h\"|runtime/cells|runtime/cells,platform|fail|not a header of"
    "indented_include|runtime/cells/a.cpp|  #  include \"runtime/forms/forms.h\"|runtime/cells|runtime/cells|fail|not a header of"
    "platform_folder_of_another_system|runtime/streams/a.cpp|#include \"platform/posix/machine.h\"|runtime/streams|runtime/streams,platform|fail|not a header of"
    "platform_names_its_own_folders|platform/locks.h|#include \"platform/windows/lock_state.h\"|platform,platform/posix|platform|pass|"
    "platform_includes_the_runtime|platform/posix/a.cpp|#include \"runtime/cells/cell.h\"|platform,platform/posix|platform|fail|not a header of"
    "system_header_outside_platform|runtime/streams/a.cpp|#include <unistd.h>|runtime/streams|runtime/streams|fail|only platform/ calls the operating system"
    "sys_header_outside_platform|runtime/cells/a.cpp|#include <sys/mman.h>|runtime/cells|runtime/cells|fail|only platform/ calls the operating system"
    "system_header_in_platform|platform/posix/a.cpp|#include <sys/mman.h>|platform,platform/posix|platform|pass|"
    "web_system_header_outside_platform|designer/web/a.cpp|#include <emscripten/stack.h>|designer/web|designer/web|fail|only platform/ calls the operating system"
    "web_system_header_in_platform|platform/web/a.cpp|#include <emscripten/stack.h>|platform,platform/web|platform|pass|"
    "standard_library|runtime/cells/a.cpp|#include <cstdint>|runtime/cells|runtime/cells|pass|"
    # Internal headers: the module's own files include them; no other layer does.
    "own_internal_header|runtime/forms/a.cpp|#include \"runtime/forms/internal/form_text.h\"|runtime/forms|runtime/forms,runtime/numbers|pass|"
    "own_internal_header_from_internal|runtime/forms/internal/a.h|#include \"runtime/forms/internal/form_text.h\"|runtime/forms|runtime/forms|pass|"
    "internal_header_of_a_dependency|runtime/process/process.cpp|#include \"runtime/forms/internal/form_text.h\"|runtime/process|${process_allowed}|fail|an internal header of runtime/forms/"
    "internal_header_of_the_exceptions|runtime/process/process.cpp|#include \"runtime/exceptions/internal/unwinder.h\"|runtime/process|${process_allowed}|fail|an internal header of runtime/exceptions/"
    "internal_header_of_the_platform|runtime/process/process.cpp|#include \"platform/internal/system_files.h\"|runtime/process|${process_allowed}|fail|an internal header of platform/"
    "platform_includes_its_internal_header|platform/posix/files.cpp|#include \"platform/internal/system_files.h\"|platform,platform/posix|platform|pass|"
    "contract_header_includes_an_internal_one|runtime/forms/forms.h|#include \"runtime/forms/internal/form_text.h\"|runtime/forms|runtime/forms|fail|a contract header includes the internal header"
    "tests_look_inside_a_module|tests/forms/a_test.cpp|#include \"runtime/forms/internal/form_text.h\"|tests/forms|tests/forms,runtime/forms|pass|"
    # Test seams: the module that implements one, and tests/, fuzz/, bench/, include it.
    "seam_of_another_module|runtime/process/process.cpp|#include \"runtime/cells/hunks_testing.h\"|runtime/process|${process_allowed}|fail|a test seam"
    "seam_in_a_program|program/zeltra.cpp|#include \"runtime/exceptions/raise_testing.h\"|program|program,runtime/exceptions|fail|a test seam"
    "seam_of_the_platform_in_the_runtime|runtime/streams/a.cpp|#include \"platform/files_testing.h\"|runtime/streams|runtime/streams,platform|fail|a test seam"
    "module_implements_its_seam|runtime/cells/hunks.cpp|#include \"runtime/cells/hunks_testing.h\"|runtime/cells,runtime/exceptions|runtime/cells,runtime/exceptions|pass|"
    "seam_in_a_test|tests/cells/a_test.cpp|#include \"runtime/cells/hunks_testing.h\"|tests/cells|tests/cells,runtime/cells|pass|"
    "seam_in_a_fuzz_target|fuzz/targets/a.cpp|#include \"program/notes_testing.h\"|fuzz/targets|fuzz/targets,program|pass|"
    "seam_in_a_benchmark|bench/a.cpp|#include \"runtime/cells/hunks_testing.h\"|bench|bench,runtime/cells|pass|")

set(failures)
foreach(entry ${cases})
  string(REPLACE "|" ";" fields "${entry}")
  list(GET fields 0 name)
  list(GET fields 1 path)
  list(GET fields 2 line)
  list(GET fields 3 own)
  list(GET fields 4 allowed)
  list(GET fields 5 expected)
  list(LENGTH fields count)
  set(reason "")
  if(count GREATER 6)
    list(GET fields 6 reason)
  endif()
  string(REPLACE "," ";" own "${own}")
  string(REPLACE "," ";" allowed "${allowed}")
  set(root ${WORK}/${name})
  file(REMOVE_RECURSE ${root})
  file(WRITE ${root}/${path} "// a case of the include check\n${line}\n")
  file(WRITE ${root}/manifest.cmake
       "set(MODULE \"${name}\")\nset(FILES \"${root}/${path}\")\nset(OWN \"${own}\")\nset(ALLOWED \"${allowed}\")\n")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -DSOURCE_ROOT=${root} -DMANIFEST=${root}/manifest.cmake
            -DSTAMP=${root}/stamp -P ${SOURCE_ROOT}/cmake/check_includes.cmake
    RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE errors)
  # The header as the refusal quotes it: the name inside the include line's quotes or brackets.
  string(REGEX MATCH "[\"<]([^\">]+)[\">]" quoted "${line}")
  set(header ${CMAKE_MATCH_1})
  string(REPLACE "\n" " " message "${errors}")
  string(REGEX REPLACE "[ \t]+" " " message "${message}")
  if(result EQUAL 0 AND EXISTS ${root}/stamp)
    set(got pass)
  elseif(NOT result EQUAL 0 AND NOT EXISTS ${root}/stamp)
    string(FIND "${message}" "${path}: " names_file)
    string(FIND "${message}" "${header}" names_header)
    string(FIND "${message}" "${reason}" gives_reason)
    if(names_file EQUAL -1 OR names_header EQUAL -1 OR gives_reason EQUAL -1)
      set(got "a refusal that does not name ${path}, ${header} and \"${reason}\": ${message}")
    else()
      set(got fail)
    endif()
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
