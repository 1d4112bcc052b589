# varno_module(<target> DIRS <folder>... [PUBLIC_DIRS <folder>...] [SOURCES <file>...]
#              [DEPENDS <target>...])
#
# One static library per module of the runtime. DIRS are the module's folders (relative to the
# source root): their *.cpp files are its sources unless SOURCES names them. A folder's headers
# are the module's contract; the headers of its internal/ subfolder are the module's own and no
# other layer includes them. PUBLIC_DIRS (DIRS unless given) hold the headers that the modules
# depending on it may include. DEPENDS are the modules it uses, linked PUBLIC: a module's headers
# include those of its dependencies.
#
# The build checks every #include of the module's files (cmake/check_includes.cmake) before it
# compiles the module, so a wrong include fails the build with the file and the header.
function(varno_module target)
  cmake_parse_arguments(M "" "" "DIRS;PUBLIC_DIRS;SOURCES;DEPENDS" ${ARGN})
  set(sources ${M_SOURCES})
  if(NOT M_SOURCES)
    foreach(dir ${M_DIRS})
      file(GLOB dir_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
      list(APPEND sources ${dir_sources})
    endforeach()
  endif()
  if(NOT M_PUBLIC_DIRS)
    set(M_PUBLIC_DIRS ${M_DIRS})
  endif()
  set_property(GLOBAL PROPERTY VARNO_MODULE_DIRS_${target} ${M_PUBLIC_DIRS})

  add_library(${target} STATIC ${sources})
  # In the tree a module's headers are included from the source root ("runtime/cells/cell.h");
  # installed, the runtime's are below include/varno/ (cmake/library.cmake).
  target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${CMAKE_SOURCE_DIR}>)
  target_compile_features(${target} PUBLIC cxx_std_20)
  target_link_libraries(${target} PUBLIC ${M_DEPENDS})
  varno_check_includes(${target} DIRS ${M_DIRS} SOURCES ${sources} DEPENDS ${M_DEPENDS})
endfunction()

# varno_check_includes(<target> DIRS <folder>... [SOURCES <file>...] [DEPENDS <module>...])
#
# Checks the includes of <target> before it builds: its sources and the headers of its folders
# (DIRS, and their internal/ subfolders) may include the headers of their own folders and the
# contract headers of the modules in DEPENDS (cmake/check_includes.cmake says what else it
# refuses). The programs use it with every module of the runtime as DEPENDS.
function(varno_check_includes target)
  cmake_parse_arguments(C "" "" "DIRS;SOURCES;DEPENDS" ${ARGN})
  set(files ${C_SOURCES})
  foreach(dir ${C_DIRS})
    file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.h
         ${CMAKE_SOURCE_DIR}/${dir}/internal/*.h)
    list(APPEND files ${headers})
  endforeach()
  set(allowed ${C_DIRS})
  foreach(dependency ${C_DEPENDS})
    get_property(public GLOBAL PROPERTY VARNO_MODULE_DIRS_${dependency})
    list(APPEND allowed ${public})
  endforeach()

  set(manifest ${CMAKE_BINARY_DIR}/include_check/${target}.cmake)
  set(stamp ${CMAKE_BINARY_DIR}/include_check/${target}.stamp)
  file(CONFIGURE OUTPUT ${manifest} CONTENT
       "set(MODULE \"${target}\")\nset(FILES \"${files}\")\nset(OWN \"${C_DIRS}\")\nset(ALLOWED \"${allowed}\")\n")
  add_custom_command(
    OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DSOURCE_ROOT=${CMAKE_SOURCE_DIR} -DMANIFEST=${manifest}
            -DSTAMP=${stamp} -P ${CMAKE_SOURCE_DIR}/cmake/check_includes.cmake
    DEPENDS ${files} ${manifest} ${CMAKE_SOURCE_DIR}/cmake/check_includes.cmake
    COMMENT "Checking the includes of ${target}"
    VERBATIM)
  add_custom_target(${target}_includes DEPENDS ${stamp})
  add_dependencies(${target} ${target}_includes)
endfunction()

# varno_program(<target> DIRS <folder>... [TEST_ONLY])
#
# A program on the runtime: the *.cpp files of its folders, linked with every module of the
# runtime (varno_runtime) and the programs' link options (VARNO_PROGRAM_LINK_OPTIONS). Its includes
# are checked as a layer above every module of the runtime (VARNO_MODULES): its own folders and the
# modules' contract headers. A TEST_ONLY
# program belongs to the tests: its includes are the tests' own (unchecked), and it builds in
# <build>/tests/programs/, never in bin/, and is never installed.
# varno_shipped_program(<target>)
#
# A program that the packages ship: a static Linux program loses the .comment section that the C
# library's objects bring (the compiler's name and version, which lintian tags as unneeded; the
# runtime's own objects are compiled without it, -fno-ident).
function(varno_shipped_program target)
  if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND CMAKE_OBJCOPY AND VARNO_PROGRAM_LINK_OPTIONS)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_OBJCOPY} --remove-section=.comment $<TARGET_FILE:${target}>
      VERBATIM)
  endif()
endfunction()

function(varno_program target)
  cmake_parse_arguments(P "TEST_ONLY" "" "DIRS" ${ARGN})
  set(sources)
  foreach(dir ${P_DIRS})
    file(GLOB dir_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
    list(APPEND sources ${dir_sources})
  endforeach()
  add_executable(${target} ${sources})
  target_link_libraries(${target} PRIVATE varno_runtime)
  target_link_options(${target} PRIVATE ${VARNO_PROGRAM_LINK_OPTIONS})
  if(P_TEST_ONLY)
    set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY
                                               ${CMAKE_BINARY_DIR}/tests/programs)
  else()
    varno_check_includes(${target} DIRS ${P_DIRS} SOURCES ${sources} DEPENDS ${VARNO_MODULES})
    varno_shipped_program(${target})
  endif()
endfunction()
