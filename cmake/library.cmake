# The runtime as a library for other programs: `make install` (and the package libvarno-dev)
# installs
#   include/varno/runtime/<module>/*.h   the contract headers of every module of the runtime, and
#   include/varno/platform/*.h           the platform's headers that they include
#                                        (cmake/stage_headers.cmake lays them out)
#   <libdir>/libvarno_<module>.a         the static library of each module
#   <libdir>/cmake/varno/                the CMake package: find_package(varno CONFIG) gives
#                                        varno::runtime (every module) and varno::<module>
#   <libdir>/pkgconfig/varno.pc          the same for pkg-config: `pkg-config --cflags --libs varno`
# where <libdir> is lib/<the system's multiarch folder> (lib/x86_64-linux-gnu), as Debian keeps
# libraries. A program includes the headers as <varno/runtime/cells/cell.h>, with only
# <prefix>/include on its include path; docs/library.md is the tour and examples/ a program.
# Included by cmake/install.cmake; the rules belong to the component `library`.

include(CMakePackageConfigHelpers)

# The multiarch folder: the compiler's, or the Debian name of the processor's.
set(VARNO_INSTALL_LIBDIR ${CMAKE_INSTALL_LIBDIR})
if(VARNO_INSTALL_LIBDIR STREQUAL "lib" AND CMAKE_SYSTEM_NAME STREQUAL "Linux")
  if(CMAKE_LIBRARY_ARCHITECTURE)
    set(VARNO_INSTALL_LIBDIR lib/${CMAKE_LIBRARY_ARCHITECTURE})
  else()
    set(VARNO_INSTALL_LIBDIR lib/${VARNO_PROCESSOR}-linux-gnu)
  endif()
endif()
set(VARNO_CMAKE_PACKAGE_DIR ${VARNO_INSTALL_LIBDIR}/cmake/varno)

# The headers, staged in the build folder as they are installed. The runtime's modules are
# VARNO_MODULES but the platform, whose headers come only where the runtime's include them.
set(VARNO_STAGED_INCLUDE_DIR ${CMAKE_BINARY_DIR}/include)
set(header_dirs)
foreach(module ${VARNO_MODULES})
  if(NOT module STREQUAL "varno_platform")
    get_property(dirs GLOBAL PROPERTY VARNO_MODULE_DIRS_${module})
    list(APPEND header_dirs ${dirs})
  endif()
endforeach()
list(JOIN header_dirs "," header_dirs)
file(GLOB_RECURSE VARNO_TREE_HEADERS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/runtime/*.h
     ${CMAKE_SOURCE_DIR}/platform/*.h)
add_custom_command(
  OUTPUT ${VARNO_STAGED_INCLUDE_DIR}/headers.stamp
  COMMAND ${CMAKE_COMMAND} -DSOURCE_ROOT=${CMAKE_SOURCE_DIR} -DOUTPUT=${VARNO_STAGED_INCLUDE_DIR}
          -DDIRS=${header_dirs} -DSTAMP=${VARNO_STAGED_INCLUDE_DIR}/headers.stamp
          -P ${CMAKE_SOURCE_DIR}/cmake/stage_headers.cmake
  DEPENDS ${VARNO_TREE_HEADERS} ${CMAKE_SOURCE_DIR}/cmake/stage_headers.cmake
  COMMENT "Laying out the installed headers"
  VERBATIM)
add_custom_target(varno_installed_headers ALL DEPENDS ${VARNO_STAGED_INCLUDE_DIR}/headers.stamp)
install(DIRECTORY ${VARNO_STAGED_INCLUDE_DIR}/varno DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
        COMPONENT library)

# The libraries and the targets of the CMake package: varno::core for varno_core, and so on;
# varno::runtime links them all.
foreach(module ${VARNO_MODULES})
  string(REGEX REPLACE "^varno_" "" name ${module})
  set_target_properties(${module} PROPERTIES EXPORT_NAME ${name})
endforeach()
set_target_properties(varno_runtime PROPERTIES EXPORT_NAME runtime)
install(TARGETS ${VARNO_MODULES} varno_runtime EXPORT varno_targets
        ARCHIVE DESTINATION ${VARNO_INSTALL_LIBDIR} COMPONENT library
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(EXPORT varno_targets NAMESPACE varno:: FILE varnoTargets.cmake
        DESTINATION ${VARNO_CMAKE_PACKAGE_DIR} COMPONENT library)
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/varnoConfig.cmake.in
                              ${CMAKE_BINARY_DIR}/package/varnoConfig.cmake
                              INSTALL_DESTINATION ${VARNO_CMAKE_PACKAGE_DIR})
# A program asking for 1.x takes any 1.y with y >= x.
write_basic_package_version_file(${CMAKE_BINARY_DIR}/package/varnoConfigVersion.cmake
                                 VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/package/varnoConfig.cmake
              ${CMAKE_BINARY_DIR}/package/varnoConfigVersion.cmake
        DESTINATION ${VARNO_CMAKE_PACKAGE_DIR} COMPONENT library)

# The pkg-config file names the prefix it is installed under, as pkg-config files do: it is
# written when it is installed (`make install` under PREFIX, the package under /usr; DESTDIR, where
# given, is where the files go, not the prefix they name, and a staged install is read with
# pkg-config's PKG_CONFIG_SYSROOT_DIR). The build fills in everything else; the libraries come in
# link order, the modules above before those they use.
set(VARNO_PC_LIBS)
foreach(module ${VARNO_MODULES})
  string(APPEND VARNO_PC_LIBS " -l${module}")
endforeach()
set(VARNO_PC_PREFIX "@VARNO_PC_PREFIX@")  # left for the install
configure_file(${CMAKE_SOURCE_DIR}/cmake/varno.pc.in ${CMAKE_BINARY_DIR}/package/varno.pc.in @ONLY)
install(CODE "
  # Each install writes its own copy (installs under other prefixes may run at the same time).
  set(VARNO_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
  string(MD5 copy \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
  set(copy \"${CMAKE_BINARY_DIR}/package/pkgconfig-\${copy}\")
  configure_file(\"${CMAKE_BINARY_DIR}/package/varno.pc.in\" \"\${copy}/varno.pc\" @ONLY)
  file(INSTALL \"\${copy}/varno.pc\"
       DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${VARNO_INSTALL_LIBDIR}/pkgconfig\")
  file(REMOVE_RECURSE \"\${copy}\")
" COMPONENT library)

# The documents of libvarno-dev: the project's copyright file (one source, one licence), the
# package's own changelog and the library's tour, docs/library.md (compressed with the others,
# cmake/install.cmake), and the examples that the tour describes, as they build against the
# install.
install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/libvarno-dev COMPONENT library)
install(FILES ${VARNO_COMPRESSED_DIR}/libvarno-dev.changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/libvarno-dev RENAME changelog.gz
        COMPONENT library)
install(FILES ${VARNO_COMPRESSED_DIR}/library.md.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/libvarno-dev COMPONENT library)
install(FILES ${CMAKE_SOURCE_DIR}/examples/ohm.cpp ${CMAKE_SOURCE_DIR}/examples/column.cpp
              ${CMAKE_SOURCE_DIR}/examples/column_fmt.cpp ${CMAKE_SOURCE_DIR}/examples/CMakeLists.txt
              ${CMAKE_SOURCE_DIR}/examples/Makefile
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/libvarno-dev/examples COMPONENT library)
