# `make package`: the Debian packages, split as Debian splits a library:
#   libkvodither1      the shared object (component library)
#   libkvodither-dev   header, .so link, static archive, CMake and pkg-config
#                      files (component development)
#   kvodither          the tool and its manual page (component tool)
# Each carries its copyright file and a changelog; the library its symbols
# file and the ldconfig trigger. Dependencies on other packages come from
# dpkg-shlibdeps, run on the binaries.
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL library development tool)
set(CPACK_PACKAGE_NAME kvodither)
set(CPACK_PACKAGE_VENDOR "kvoDither developers")
set(CPACK_PACKAGE_CONTACT "kvoDither developers <kvodither@users.noreply.invalid>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${CPACK_PACKAGE_CONTACT})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_SOURCE kvodither)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Maintainer scripts and the files of DEBIAN/ get the modes Debian wants.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(kvo_about
  "kvoDither posterises and dithers 32-bit ARGB pictures (four error-diffusion
kernels, a seeded random dither, a blue-noise and an ordered dither), maps
24-bit DIBs to palettes of up to 256 colours, counts their colours and writes
1, 4 and 8-bit indexed BMP files. Every result is exact to the bit; long
routines return about once a second with the position to resume from.
.
")

set(CPACK_DEBIAN_LIBRARY_PACKAGE_NAME libkvodither1)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_LIBRARY_DESCRIPTION
  "colour reduction and dithering library for in-memory pictures
${kvo_about}This package holds the shared library.")
# dpkg runs ldconfig once for all packages through the trigger, so the
# library needs no maintainer scripts: those CPack writes to run ldconfig
# itself are taken out again once the packages are made. The symbols file
# gives each export the release that first had it; a later export is added
# with its own release.
set(kvo_debian ${PROJECT_SOURCE_DIR}/cmake/debian)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_EXTRA
  ${kvo_debian}/libkvodither1/symbols
  ${kvo_debian}/libkvodither1/triggers)
set(CPACK_POST_BUILD_SCRIPTS ${kvo_debian}/drop_ldconfig_scripts.cmake)
# The shlibs file, for packages built without symbols files.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libkvodither-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION
  "colour reduction and dithering library - development files
${kvo_about}This package holds the C header, the link to the shared library, the static
archive, and the CMake package and pkg-config files that find them.")
# The .so link and the archive are of this very release.
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS
  "libkvodither1 (= ${PROJECT_VERSION})")

set(CPACK_DEBIAN_TOOL_PACKAGE_NAME kvodither)
set(CPACK_DEBIAN_TOOL_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_TOOL_DESCRIPTION
  "colour reduction and dithering of picture files
${kvo_about}This package holds kvodither, a command-line tool that runs the library on
PNG, JPEG, BMP and Netpbm files, with its manual page.")
# dpkg-shlibdeps finds libkvoDither.so.1 in the build, which no installed
# package holds: the dependency on it is stated here instead.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR}/src)
set(CPACK_DEBIAN_TOOL_PACKAGE_DEPENDS "libkvodither1 (>= ${PROJECT_VERSION})")

# Debian keeps every package's licence at /usr/share/doc/PACKAGE/copyright,
# in its machine-readable form: the licence text indented by one space, an
# empty line as " ."; beside it the changelog, compressed without a name or
# time so that the same text gives the same bytes. The date of the entry is
# SOURCE_DATE_EPOCH's where that is set, as for reproducible builds.
set(kvo_license ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_LICENSE ${kvo_license})
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${kvo_license})
file(STRINGS ${kvo_license} kvo_license_lines)
set(KVO_LICENSE_TEXT "")
foreach(line IN LISTS kvo_license_lines)
  if(line STREQUAL "")
    string(APPEND KVO_LICENSE_TEXT " .\n")
  else()
    string(APPEND KVO_LICENSE_TEXT " ${line}\n")
  endif()
endforeach()
if(NOT WIN32)
  file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/copyright CONTENT
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: kvoDither

Files: *
Copyright: 2026 the kvoDither developers
License: Expat
@KVO_LICENSE_TEXT@" @ONLY)
endif()
if(KVO_DEBIAN_PACKAGES)
  string(TIMESTAMP KVO_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
  configure_file(${kvo_debian}/changelog.in
    ${PROJECT_BINARY_DIR}/debian/changelog @ONLY)
  add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/debian/changelog.gz
    COMMAND gzip -9nc ${PROJECT_BINARY_DIR}/debian/changelog
      > ${PROJECT_BINARY_DIR}/debian/changelog.gz
    DEPENDS ${PROJECT_BINARY_DIR}/debian/changelog
    COMMENT "Compressing the Debian changelog")
  add_custom_target(kvo_debian_changelog ALL
    DEPENDS ${PROJECT_BINARY_DIR}/debian/changelog.gz)
  foreach(component IN LISTS CPACK_COMPONENTS_ALL)
    string(TOUPPER ${component} kvo_upper)
    install(FILES ${PROJECT_BINARY_DIR}/copyright
        ${PROJECT_BINARY_DIR}/debian/changelog.gz
      DESTINATION
        ${CMAKE_INSTALL_DATAROOTDIR}/doc/${CPACK_DEBIAN_${kvo_upper}_PACKAGE_NAME}
      COMPONENT ${component})
  endforeach()
elseif(NOT WIN32)
  install(FILES ${PROJECT_BINARY_DIR}/copyright
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${CPACK_PACKAGE_NAME})
endif()

include(CPack)
