# `make package`: one Debian package, kvodither, holding what the install
# rules put in the tree (library, header, CMake and pkg-config files, the
# tool). Its dependencies come from dpkg-shlibdeps, run on the binaries.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kvodither)
set(CPACK_PACKAGE_VENDOR "kvoDither developers")
set(CPACK_PACKAGE_CONTACT "kvoDither developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "colour reduction and dithering library for in-memory pictures")
set(CPACK_PACKAGE_DESCRIPTION
  "kvoDither posterises and dithers 32-bit ARGB pictures (four error-diffusion
kernels, a seeded random dither, a blue-noise and an ordered dither), maps
24-bit DIBs to palettes of up to 256 colours, counts their colours and writes
1, 4 and 8-bit indexed BMP files. Every result is exact to the bit; long
routines return about once a second with the position to resume from.
.
This package holds the shared library with its C header, the static archive,
the CMake package and pkg-config files, and kvodither, a command-line tool
that runs the library on PNG and JPEG files.")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The tool's need for the library is met inside the package itself.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS
  ${PROJECT_BINARY_DIR}/src)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")

# Debian keeps every package's licence at /usr/share/doc/PACKAGE/copyright,
# in its machine-readable form: the licence text indented by one space, an
# empty line as " .".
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
  install(FILES ${PROJECT_BINARY_DIR}/copyright
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${CPACK_PACKAGE_NAME})
endif()

include(CPack)
