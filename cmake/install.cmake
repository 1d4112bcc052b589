# Installed tools and library: output folders, `make install` rules and the Debian packages.
#
# Only the shipped programs (zeltra, varno, zeltra-design) land in build/bin/; test-only programs
# build beside the tests that run them. `cmake --install` (and the Makefile's `make install`) puts
# the programs in <prefix>/bin, their manual pages (compressed) in <prefix>/share/man/man1, the
# bash completions of varno and zeltra-design in <prefix>/share/bash-completion/completions and
# the copyright file and changelog in <prefix>/share/doc/zeltra: the component `programs`. The
# runtime as a library (headers, static libraries, CMake and pkg-config files, and its own
# copyright file and changelog in <prefix>/share/doc/libvarno-dev) is the component `library`
# (cmake/library.cmake). `cpack -G DEB` makes one Debian package of each from the same rules:
# zeltra and libvarno-dev. Their version is the project's, which varno --version and
# zeltra-design --version print too.

set(VARNO_SHIPPED_PROGRAMS zeltra varno zeltra-design)

# Test-only programs: never in bin/, never installed (varno_program TEST_ONLY builds them in
# tests/programs/). Copies that older builds left in bin/ go.
file(REMOVE ${CMAKE_BINARY_DIR}/bin/fault_probe ${CMAKE_BINARY_DIR}/bin/printf_line
     ${CMAKE_BINARY_DIR}/bin/write_line_static ${CMAKE_BINARY_DIR}/bin/write_line_dynamic)

# A Windows build installs and packages the Windows download instead (cmake/windows_package.cmake).
if(WIN32)
  include(${CMAKE_SOURCE_DIR}/cmake/windows_package.cmake)
  return()
endif()

include(GNUInstallDirs)
foreach(program ${VARNO_SHIPPED_PROGRAMS})
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT programs)
  endif()
endforeach()

# The manual pages and the changelog are installed compressed, as Debian keeps them: gzip -9n, the
# best compression without the file's name and time, so that the same sources give the same bytes.
find_program(VARNO_GZIP gzip REQUIRED)
set(VARNO_COMPRESSED_DIR ${CMAKE_BINARY_DIR}/compressed)
set(VARNO_COMPRESSED_FILES)
foreach(source man/zeltra.1 man/varno.1 man/zeltra-design.1 packaging/changelog
               packaging/libvarno-dev.changelog docs/library.md)
  get_filename_component(name ${source} NAME)
  add_custom_command(
    OUTPUT ${VARNO_COMPRESSED_DIR}/${name}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/${source} ${VARNO_COMPRESSED_DIR}/${name}
    COMMAND ${VARNO_GZIP} -9nf ${VARNO_COMPRESSED_DIR}/${name}
    DEPENDS ${CMAKE_SOURCE_DIR}/${source}
    VERBATIM)
  list(APPEND VARNO_COMPRESSED_FILES ${VARNO_COMPRESSED_DIR}/${name}.gz)
endforeach()
add_custom_target(compressed_files ALL DEPENDS ${VARNO_COMPRESSED_FILES})

install(FILES ${VARNO_COMPRESSED_DIR}/zeltra.1.gz ${VARNO_COMPRESSED_DIR}/varno.1.gz
              ${VARNO_COMPRESSED_DIR}/zeltra-design.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT programs)
install(FILES ${CMAKE_SOURCE_DIR}/tools/varno/varno.bash
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME varno
        COMPONENT programs)
install(FILES ${CMAKE_SOURCE_DIR}/program/zeltra.bash
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME zeltra
        COMPONENT programs)
install(FILES ${CMAKE_SOURCE_DIR}/designer/zeltra-design.bash
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME zeltra-design
        COMPONENT programs)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright ${VARNO_COMPRESSED_DIR}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/zeltra COMPONENT programs)
# lintian's overrides of the package zeltra (packaging/zeltra.lintian-overrides says why each one
# is there): in the package only (a component's own install), never in `make install`.
install(FILES ${CMAKE_SOURCE_DIR}/packaging/zeltra.lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME zeltra
        COMPONENT programs EXCLUDE_FROM_ALL)

# The runtime as a library.
include(${CMAKE_SOURCE_DIR}/cmake/library.cmake)

# `make install` names a file in VARNO_INSTALL_MANIFEST, which receives the list of the files it
# installed (CMake's own install_manifest.txt in the build folder is written by every install,
# the package's and the tests' staged ones too); `make uninstall` removes exactly those
# (cmake/uninstall.cmake). This stays the last install rule, so that the list is complete.
# CMake's list leaves DESTDIR out; this one names the files where they are, and keeps those of
# the installs before it until an uninstall (installs under two prefixes are both removed).
install(CODE [[
  if(DEFINED ENV{VARNO_INSTALL_MANIFEST})
    set(installed)
    if(EXISTS "$ENV{VARNO_INSTALL_MANIFEST}")
      file(STRINGS "$ENV{VARNO_INSTALL_MANIFEST}" installed)
    endif()
    foreach(file IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
      list(APPEND installed "$ENV{DESTDIR}${file}")
    endforeach()
    list(REMOVE_DUPLICATES installed)
    list(JOIN installed "\n" text)
    file(WRITE "$ENV{VARNO_INSTALL_MANIFEST}" "${text}\n")
  endif()
]])

# The Debian packages, one per component: zeltra (the programs) and libvarno-dev (the library).
# The programs are linked statically, so zeltra depends on nothing; a build with dynamically linked
# programs (valgrind, sanitizers) is not one to package. lintian accepts both (tests/install/ runs
# it): their copyright files and changelogs, compressed pages, stripped programs, and zeltra's
# overrides above. CPack installs each component on its own, with its EXCLUDE_FROM_ALL files.
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL programs library)
set(CPACK_PACKAGE_NAME zeltra)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT
    "zeltra maintainers <maintainers@users.noreply.c-seed-4abc7328.example>")
# Each package's description begins with its own summary line (CPACK_PACKAGE_DESCRIPTION_SUMMARY
# would be put before both).
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
# The packages of a cross-built target are that target's (make package-arm64).
if(CMAKE_CROSSCOMPILING AND VARNO_PROCESSOR STREQUAL "aarch64")
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
endif()
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PROGRAMS_PACKAGE_NAME zeltra)
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PROGRAMS_DESCRIPTION
    "RC filter calculator and designer, picture-string tool\nzeltra solves F = 1/(2 pi R C) for the missing one of R (ohms),\nC (microfarads) and F (hertz). zeltra-design designs the filter with\nstandard parts (IEC 60063), tolerances, the response and a Bode plot.\nvarno prints what the runtime's picture strings (forms) and number\nreaders make of a value.")
# The completions are loaded by bash-completion.
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_RECOMMENDS bash-completion)

set(CPACK_DEBIAN_LIBRARY_PACKAGE_NAME libvarno-dev)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_LIBRARY_DESCRIPTION
    "varno language runtime (static libraries and headers)\nThe runtime that zeltra and varno are built on, for C++20 programs:\nstring cells and their hunk store, exceptions with handlers and\ndrains, the command-line binder, number readers, picture-string\nforms and buffered streams. The package holds the headers, the static\nlibraries, a CMake package (find_package(varno CONFIG), varno::runtime)\nand a pkg-config file (varno).")
include(CPack)
