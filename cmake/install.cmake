# Installed tools: output folders, `make install` rules and the Debian package.
#
# Only the shipped programs (zeltra, varno) land in build/bin/; test-only programs build beside
# the tests that run them. `cmake --install` (and the Makefile's `make install`) puts the programs
# in <prefix>/bin, their manual pages in <prefix>/share/man/man1 and varno's bash completion in
# <prefix>/share/bash-completion/completions. `cpack -G DEB` makes the .deb from the same rules;
# its version is the project's, which varno --version prints too.

set(VARNO_SHIPPED_PROGRAMS zeltra varno)

# Test-only programs: never in bin/, never installed (varno_program TEST_ONLY builds them in
# tests/programs/). Copies that older builds left in bin/ go.
file(REMOVE ${CMAKE_BINARY_DIR}/bin/fault_probe ${CMAKE_BINARY_DIR}/bin/printf_line
     ${CMAKE_BINARY_DIR}/bin/write_line_static ${CMAKE_BINARY_DIR}/bin/write_line_dynamic)

include(GNUInstallDirs)
foreach(program ${VARNO_SHIPPED_PROGRAMS})
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()
install(FILES ${CMAKE_SOURCE_DIR}/man/zeltra.1 ${CMAKE_SOURCE_DIR}/man/varno.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_SOURCE_DIR}/tools/varno/varno.bash
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME varno)

# The Debian package. The programs are linked statically, so it depends on nothing; a build with
# dynamically linked programs (valgrind, sanitizers) is not one to package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zeltra)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "zeltra developers <zeltra@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "RC filter calculator (zeltra) and picture-string tool (varno)")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "zeltra solves F = 1/(2 pi R C) for the missing one of R (ohms), C (microfarads)\nand F (hertz). varno prints what the runtime's picture strings (forms) and number\nreaders make of a value.")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
include(CPack)
