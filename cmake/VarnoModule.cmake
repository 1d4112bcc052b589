# varno_module(<target> DIRS <folder>... [PUBLIC_DIRS <folder>...] [SOURCES <file>...]
#              [DEPENDS <target>...])
#
# One static library per module of the runtime. DIRS are the module's folders (relative to the
# source root): their *.cpp files are its sources unless SOURCES names them. PUBLIC_DIRS (DIRS
# unless given) hold the headers that the modules depending on it may include. DEPENDS are the
# modules it uses, linked PUBLIC: a module's headers include those of its dependencies.
#
# The build checks every #include "..." of the module's files against its folders and the folders
# of its direct dependencies (tools/check_includes.cmake) before it compiles the module, so an
# include of a module that is not declared fails the build with the file and line. Outside
# platform/ no file may include the operating system's headers.
function(varno_module target)
  cmake_parse_arguments(M "" "" "DIRS;PUBLIC_DIRS;SOURCES;DEPENDS" ${ARGN})
  set(files)
  set(sources ${M_SOURCES})
  foreach(dir ${M_DIRS})
    file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.h)
    list(APPEND files ${headers})
    if(NOT M_SOURCES)
      file(GLOB dir_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
      list(APPEND sources ${dir_sources})
    endif()
  endforeach()
  list(APPEND files ${sources})

  set(allowed ${M_DIRS})
  foreach(dependency ${M_DEPENDS})
    get_property(public GLOBAL PROPERTY VARNO_MODULE_DIRS_${dependency})
    list(APPEND allowed ${public})
  endforeach()
  if(NOT M_PUBLIC_DIRS)
    set(M_PUBLIC_DIRS ${M_DIRS})
  endif()
  set_property(GLOBAL PROPERTY VARNO_MODULE_DIRS_${target} ${M_PUBLIC_DIRS})

  set(manifest ${CMAKE_BINARY_DIR}/include_check/${target}.cmake)
  set(stamp ${CMAKE_BINARY_DIR}/include_check/${target}.stamp)
  file(CONFIGURE OUTPUT ${manifest} CONTENT
       "set(MODULE \"${target}\")\nset(FILES \"${files}\")\nset(ALLOWED \"${allowed}\")\n")
  add_custom_command(
    OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DSOURCE_ROOT=${CMAKE_SOURCE_DIR} -DMANIFEST=${manifest}
            -DSTAMP=${stamp} -P ${CMAKE_SOURCE_DIR}/tools/check_includes.cmake
    DEPENDS ${files} ${manifest} ${CMAKE_SOURCE_DIR}/tools/check_includes.cmake
    COMMENT "Checking the includes of ${target}"
    VERBATIM)
  add_custom_target(${target}_includes DEPENDS ${stamp})

  add_library(${target} STATIC ${sources})
  add_dependencies(${target} ${target}_includes)
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${M_DEPENDS})
endfunction()
