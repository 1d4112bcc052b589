# `make uninstall`: removes the files that `make install` listed in MANIFEST, then MANIFEST itself.
#
#   cmake -DMANIFEST=<file> -P cmake/uninstall.cmake
#
# Only the files of the list go, with the project's own folders that they leave empty
# (include/varno and the folders below it, <libdir>/cmake/varno, share/doc/zeltra and
# share/doc/libvarno-dev with its examples); folders that other packages share (bin, share/man/man1, include,
# <libdir>/pkgconfig) stay, even empty. A listed file that is no longer there is said, and the rest
# is removed all the same.
cmake_minimum_required(VERSION 3.25)

if(NOT DEFINED MANIFEST)
  message(FATAL_ERROR "uninstall: MANIFEST is not set")
endif()
if(NOT EXISTS "${MANIFEST}")
  message(STATUS "Nothing to uninstall: ${MANIFEST} does not exist (make install writes it)")
  return()
endif()

set(project_folders "/include/varno(/.*)?$" "/cmake/varno$" "/share/doc/(zeltra|libvarno-dev)$"
    "/share/doc/libvarno-dev/examples$")
file(STRINGS "${MANIFEST}" installed)
set(failed FALSE)
foreach(path IN LISTS installed)
  if(path STREQUAL "")
    continue()
  endif()
  if(NOT EXISTS "${path}" AND NOT IS_SYMLINK "${path}")
    message(STATUS "Not there any more: ${path}")
    continue()
  endif()
  message(STATUS "Removing: ${path}")
  file(REMOVE "${path}")
  if(EXISTS "${path}" OR IS_SYMLINK "${path}")
    message(SEND_ERROR "uninstall: could not remove ${path}")
    set(failed TRUE)
    continue()
  endif()
  # The project's folders that this file leaves empty, from its own outward.
  get_filename_component(folder "${path}" DIRECTORY)
  while(TRUE)
    set(own FALSE)
    foreach(pattern IN LISTS project_folders)
      if(folder MATCHES "${pattern}")
        set(own TRUE)
      endif()
    endforeach()
    file(GLOB left "${folder}/*" "${folder}/.*")
    if(NOT own OR left)
      break()
    endif()
    message(STATUS "Removing: ${folder}")
    file(REMOVE_RECURSE "${folder}")
    get_filename_component(folder "${folder}" DIRECTORY)
  endwhile()
endforeach()
if(NOT failed)
  file(REMOVE "${MANIFEST}")
endif()
