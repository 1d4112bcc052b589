# Installed tools: output folders, `make install` rules and the Debian package.
#
# Only the shipped programs (zeltra, varno, zeltra-design) land in build/bin/; test-only programs
# build beside the tests that run them. `cmake --install` (and the Makefile's `make install`) puts
# the programs in <prefix>/bin, their manual pages in <prefix>/share/man/man1 and the bash
# completions of varno and zeltra-design in <prefix>/share/bash-completion/completions.
# `cpack -G DEB` makes the .deb from the same rules; its version is the project's, which varno
# --version and zeltra-design --version print too.

set(VARNO_SHIPPED_PROGRAMS zeltra varno zeltra-design)

# Test-only programs: never in bin/, never installed. Copies that older builds left in bin/ go.
file(REMOVE ${CMAKE_BINARY_DIR}/bin/fault_probe ${CMAKE_BINARY_DIR}/bin/printf_line
     ${CMAKE_BINARY_DIR}/bin/write_line_static ${CMAKE_BINARY_DIR}/bin/write_line_dynamic)
if(TARGET fault_probe)
  set_target_properties(fault_probe PROPERTIES RUNTIME_OUTPUT_DIRECTORY
                                               ${CMAKE_BINARY_DIR}/tests/programs)
endif()

# The version that `varno --version` prints.
if(TARGET varno)
  target_compile_definitions(varno PRIVATE VARNO_VERSION="${PROJECT_VERSION}")
endif()

include(GNUInstallDirs)
foreach(program ${VARNO_SHIPPED_PROGRAMS})
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()
install(FILES ${CMAKE_SOURCE_DIR}/man/zeltra.1 ${CMAKE_SOURCE_DIR}/man/varno.1
              ${CMAKE_SOURCE_DIR}/man/zeltra-design.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
foreach(completion varno zeltra-design)
  install(FILES ${CMAKE_SOURCE_DIR}/tools/completion/${completion}.bash
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME ${completion})
endforeach()

# The Debian package. The programs are linked statically, so it depends on nothing; a build with
# dynamically linked programs (valgrind, sanitizers) is not one to package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zeltra)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "zeltra developers <zeltra@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "RC filter calculator and designer (zeltra, zeltra-design), picture-string tool (varno)")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "zeltra solves F = 1/(2 pi R C) for the missing one of R (ohms), C (microfarads)\nand F (hertz). zeltra-design designs the filter with standard parts (IEC 60063),\ntolerances, the response and a Bode plot. varno prints what the runtime's picture\nstrings (forms) and number readers make of a value.")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
include(CPack)
