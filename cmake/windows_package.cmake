# The Windows download: `make package-windows` runs `cpack -G ZIP` in each Windows build, which
# makes zeltra-<version>-windows-x64.zip or zeltra-<version>-windows-x86.zip in it. The zip holds
# one folder of that name with zeltra.exe, varno.exe and zeltra-design.exe (static: they need no
# DLL besides the system's), README.txt, the manual pages as zeltra.txt, varno.txt and
# zeltra-design.txt, and LICENSE.txt, every text with CR LF line ends. `cmake --install` puts the same files under the prefix.
foreach(program ${VARNO_SHIPPED_PROGRAMS})
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION .)
  endif()
endforeach()

find_program(VARNO_MANDOC mandoc REQUIRED)
set(VARNO_WINDOWS_TEXT_DIR ${CMAKE_BINARY_DIR}/windows_text)
set(VARNO_WINDOWS_TEXTS)
foreach(text README.md:README.txt LICENSE:LICENSE.txt man/zeltra.1:zeltra.txt
             man/varno.1:varno.txt man/zeltra-design.1:zeltra-design.txt)
  string(REPLACE ":" ";" pair ${text})
  list(GET pair 0 source)
  list(GET pair 1 name)
  set(render)
  if(source MATCHES "^man/")
    set(render -DMANDOC=${VARNO_MANDOC})
  endif()
  add_custom_command(
    OUTPUT ${VARNO_WINDOWS_TEXT_DIR}/${name}
    COMMAND ${CMAKE_COMMAND} -DSOURCE=${CMAKE_SOURCE_DIR}/${source}
            -DOUTPUT=${VARNO_WINDOWS_TEXT_DIR}/${name} ${render}
            -P ${CMAKE_SOURCE_DIR}/cmake/windows_text.cmake
    DEPENDS ${CMAKE_SOURCE_DIR}/${source} ${CMAKE_SOURCE_DIR}/cmake/windows_text.cmake
    VERBATIM)
  list(APPEND VARNO_WINDOWS_TEXTS ${VARNO_WINDOWS_TEXT_DIR}/${name})
endforeach()
add_custom_target(windows_texts ALL DEPENDS ${VARNO_WINDOWS_TEXTS})
install(FILES ${VARNO_WINDOWS_TEXTS} DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME zeltra)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
if(VARNO_PROCESSOR STREQUAL "x86")
  set(VARNO_WINDOWS_NAME windows-x86)
else()
  set(VARNO_WINDOWS_NAME windows-x64)
endif()
set(CPACK_PACKAGE_FILE_NAME zeltra-${PROJECT_VERSION}-${VARNO_WINDOWS_NAME})
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
