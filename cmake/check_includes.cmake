# Checks the #include lines of one module of the runtime or one program (cmake -P; see
# cmake/VarnoModule.cmake).
#
# MANIFEST sets MODULE, FILES (absolute paths), OWN (the module's own folders, relative to the
# source root) and ALLOWED (the folders whose headers it may include: its own and the contract
# folders of its direct dependencies). A quoted include is refused when
#   - it names a header of another layer's internal/ folder (<folder>/internal/<header>, the
#     platform's included): only <folder> itself and its internal/ include those;
#   - a contract header (a header outside internal/ that is not a test seam) includes an internal
#     header, which would make the internal header part of the contract;
#   - it names a test seam (*_testing.h) of another module: only the module that implements a
#     seam, and tests/, fuzz/ and bench/, include it;
#   - it names a header outside the allowed folders.
# Files of tests/, fuzz/ and bench/ may look inside a module: the internal and seam rules pass
# them. Outside platform/ an angled include must not name an operating-system header. On success
# the STAMP file is written; otherwise the check fails with one line per refused include, naming
# the file and the header.
include(${MANIFEST})

# The operating system's headers: only platform/ calls the system.
set(system_headers
    "^(unistd|fcntl|signal|pthread|sched|ucontext|setjmp|dlfcn|termios|poll|windows|io|direct)\\.h$"
    "^sys/" "^csignal$" "^csetjmp$" "^emscripten[./]")

set(failures)
foreach(file ${FILES})
  file(RELATIVE_PATH relative ${SOURCE_ROOT} ${file})
  set(test_code FALSE)
  if(relative MATCHES "^(tests|fuzz|bench)/")
    set(test_code TRUE)
  endif()
  set(contract_header FALSE)
  if(relative MATCHES "\\.h$" AND NOT relative MATCHES "/internal/" AND
     NOT relative MATCHES "_testing\\.h$")
    set(contract_header TRUE)
  endif()
  file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include")
  foreach(line ${lines})
    if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\"")
      set(header ${CMAKE_MATCH_1})
      get_filename_component(folder ${header} DIRECTORY)
      if(header MATCHES "^(.+)/internal/")
        set(owner ${CMAKE_MATCH_1})
        list(FIND OWN "${owner}" own)
        if(test_code)
        elseif(own EQUAL -1)
          list(APPEND failures "${relative}: includes \"${header}\", an internal header of ${owner}/, which only ${owner}/ includes (other layers use its contract headers)")
        elseif(contract_header)
          list(APPEND failures "${relative}: a contract header includes the internal header \"${header}\": the contract would depend on it (include it from a source or an internal header)")
        endif()
        continue()
      endif()
      if(header MATCHES "_testing\\.h$")
        list(FIND OWN "${folder}" own)
        if(NOT test_code AND own EQUAL -1)
          list(APPEND failures "${relative}: includes \"${header}\", a test seam: only tests/, fuzz/ and bench/ (and the module that implements it) include a *_testing.h")
          continue()
        endif()
      endif()
      list(FIND ALLOWED "${folder}" found)
      # The platform's headers choose the implementation of the platform being built, so a file of
      # platform/ may name any of its folders.
      if(relative MATCHES "^platform/" AND header MATCHES "^platform/")
        set(found 0)
      endif()
      if(found EQUAL -1)
        list(APPEND failures "${relative}: includes \"${header}\", not a header of ${MODULE} or of a module it depends on")
      endif()
    elseif(line MATCHES "^[ \t]*#[ \t]*include[ \t]*<([^>]+)>")
      set(header ${CMAKE_MATCH_1})
      if(NOT relative MATCHES "^platform/")
        foreach(pattern ${system_headers})
          if(header MATCHES "${pattern}")
            list(APPEND failures "${relative}: includes <${header}>: only platform/ calls the operating system")
          endif()
        endforeach()
      endif()
    endif()
  endforeach()
endforeach()

if(failures)
  list(JOIN failures "\n  " text)
  list(JOIN ALLOWED ", " folders)
  message(FATAL_ERROR "Wrong includes in ${MODULE} (allowed folders: ${folders}):\n  ${text}")
endif()
file(WRITE ${STAMP} "")
