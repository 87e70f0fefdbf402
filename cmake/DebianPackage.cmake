# SPDX-License-Identifier: GPL-3.0-or-later
# What every Debian package built from this tree shares, so that each passes lintian without an
# error or a warning: a maintainer with an address, a changelog and manual pages compressed as
# Debian wants them (gzip -9n), a copyright file with its notice, and description lines that fit
# 80 columns. packaging/CMakeLists.txt includes it before CPack.

set(VELLAMOR_PACKAGE_MAINTAINER "Halkeno <vellamor@halkeno.de>"
    CACHE STRING "Maintainer field of the Debian packages: a name and an address in angle brackets")
# Build trees configured before the field had an address keep the old default in their cache.
if(VELLAMOR_PACKAGE_MAINTAINER STREQUAL "Vellamor developers")
  set_property(CACHE VELLAMOR_PACKAGE_MAINTAINER PROPERTY VALUE "Halkeno <vellamor@halkeno.de>")
elseif(NOT VELLAMOR_PACKAGE_MAINTAINER MATCHES "^[^<>]+ <[^<>@ ]+@[^<>@ ]+>$")
  message(WARNING "VELLAMOR_PACKAGE_MAINTAINER \"${VELLAMOR_PACKAGE_MAINTAINER}\" is no \"Name <address>\": "
                  "Debian's tools reject the package")
endif()
# The release the changelog names: the project's version, on this day.
set(VELLAMOR_RELEASE_DATE 2026-12-22)
set(VELLAMOR_RELEASE_DATE_RFC2822 "Tue, 22 Dec 2026 12:00:00 +0100")

set(CPACK_PACKAGE_VENDOR Halkeno)
set(CPACK_PACKAGE_CONTACT "${VELLAMOR_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VELLAMOR_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Directories 0755 whatever the umask of the one who builds.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# Compresses a file as Debian wants it: best compression, no name or time stamp inside, so the
# same input gives the same bytes. Runs at configure time; a change of the input configures again.
function(vellamor_gzip input output)
  find_program(VELLAMOR_GZIP gzip REQUIRED)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${input}")
  execute_process(COMMAND "${VELLAMOR_GZIP}" -9nc "${input}" OUTPUT_FILE "${output}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip ${input}: ${failed}")
  endif()
endfunction()

# The Debian documents of one package:
#   vellamor_debian_docs(<package> DOC_DIR <dir> [MANPAGES <page.N>...] [COMPONENT <component>])
# installs <dir>/changelog.gz (a native package's changelog for this release, made from
# packaging/changelog.in) and each manual page compressed into its section's folder.
function(vellamor_debian_docs package)
  cmake_parse_arguments(ARG "" "DOC_DIR;COMPONENT" "MANPAGES" ${ARGN})
  set(component)
  if(ARG_COMPONENT)
    set(component COMPONENT ${ARG_COMPONENT})
  endif()
  set(out ${CMAKE_CURRENT_BINARY_DIR}/debian-${package})
  file(MAKE_DIRECTORY ${out})

  set(VELLAMOR_CHANGELOG_PACKAGE ${package})
  configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${out}/changelog @ONLY)
  vellamor_gzip(${out}/changelog ${out}/changelog.gz)
  install(FILES ${out}/changelog.gz DESTINATION ${ARG_DOC_DIR} ${component})

  foreach(page ${ARG_MANPAGES})
    get_filename_component(name ${page} NAME)
    get_filename_component(source ${page} ABSOLUTE)
    string(REGEX REPLACE ".*\\.([1-9])$" "\\1" section ${name})
    vellamor_gzip(${source} ${out}/${name}.gz)
    install(FILES ${out}/${name}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section} ${component})
  endforeach()
endfunction()
