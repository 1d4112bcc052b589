# Checks the #include lines of one module of the runtime (cmake -P; see cmake/VarnoModule.cmake).
#
# MANIFEST sets MODULE, FILES (absolute paths) and ALLOWED (the folders, relative to the source
# root, whose headers the module may include: its own and those of its direct dependencies).
# A quoted include must name a header in an allowed folder; outside platform/ an angled include
# must not name an operating-system header. On success the STAMP file is written.
include(${MANIFEST})

# The operating system's headers: only platform/ calls the system.
set(system_headers
    "^(unistd|fcntl|signal|pthread|sched|ucontext|setjmp|dlfcn|termios|poll|windows|io|direct)\\.h$"
    "^sys/" "^csignal$" "^csetjmp$")

set(failures)
foreach(file ${FILES})
  file(RELATIVE_PATH relative ${SOURCE_ROOT} ${file})
  file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include")
  set(number 0)
  foreach(line ${lines})
    if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\"")
      set(header ${CMAKE_MATCH_1})
      get_filename_component(folder ${header} DIRECTORY)
      list(FIND ALLOWED "${folder}" found)
      # The platform's headers choose the implementation of the platform being built, so a file of
      # platform/ may name any of its folders.
      if(relative MATCHES "^platform/" AND header MATCHES "^platform/")
        set(found 0)
      endif()
      if(found EQUAL -1)
        list(APPEND failures "${relative}: includes ${header}, not a header of ${MODULE} or of a module it depends on")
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
