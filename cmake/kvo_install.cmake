# What `cmake --install` puts where, and how other builds find it: the
# header, the shared library, the tool, a CMake package (find_package gives
# kvoDither::kvoDither) and a pkg-config file. Every installed file names its
# neighbours by relative paths, so the tree works wherever it is moved to,
# but for the Debian packages' pkg-config file (KVO_DEBIAN_PACKAGES).
# Each file belongs to one of three components, one Debian package each
# (cmake/kvo_package.cmake): library (the shared object), development
# (header, link, archive, CMake and pkg-config files) and tool.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(KVO_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/kvoDither)

install(TARGETS kvoDither EXPORT kvoDitherTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT library
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT library
    NAMELINK_COMPONENT development
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${KVO_PUBLIC_INCLUDE_DIR}/kvoDither.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)

if(KVO_INSTALL_STATIC)
  # The core is the whole library as an archive; its interface carries
  # KVODITHER_STATIC, so that Windows hosts see plain declarations.
  install(TARGETS kvoDither_core EXPORT kvoDitherTargets
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
    INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
endif()

if(WIN32)
  # For hosts that make their own import library (lib /def:).
  install(FILES ${PROJECT_BINARY_DIR}/src/kvoDither.def
    DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
endif()

if(TARGET kvodither)
  # The tool finds the library beside it in the installed tree; in a system
  # folder the loader finds it anyway, and Debian wants no search path there.
  file(RELATIVE_PATH kvo_bin_to_lib
    /${CMAKE_INSTALL_BINDIR} /${CMAKE_INSTALL_LIBDIR})
  if(NOT CMAKE_INSTALL_FULL_LIBDIR IN_LIST CMAKE_PLATFORM_IMPLICIT_LINK_DIRECTORIES
     AND NOT IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
    set_target_properties(kvodither PROPERTIES
      INSTALL_RPATH "$ORIGIN/${kvo_bin_to_lib}")
  endif()
  install(TARGETS kvodither RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
    COMPONENT tool)
endif()

install(EXPORT kvoDitherTargets
  NAMESPACE kvoDither::
  DESTINATION ${KVO_INSTALL_CMAKEDIR} COMPONENT development)
configure_package_config_file(
  ${PROJECT_SOURCE_DIR}/cmake/kvoDitherConfig.cmake.in
  ${PROJECT_BINARY_DIR}/kvoDitherConfig.cmake
  INSTALL_DESTINATION ${KVO_INSTALL_CMAKEDIR})
# 1.x hosts take any 1.y.z at least as new as they ask for; 2.0 would
# change the interface, so it is refused.
write_basic_package_version_file(
  ${PROJECT_BINARY_DIR}/kvoDitherConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES
  ${PROJECT_BINARY_DIR}/kvoDitherConfig.cmake
  ${PROJECT_BINARY_DIR}/kvoDitherConfigVersion.cmake
  DESTINATION ${KVO_INSTALL_CMAKEDIR} COMPONENT development)

# pkg-config finds the prefix from the file's own folder; Debian's files
# name their folders as they are, and so do the packages'.
if(KVO_DEBIAN_PACKAGES)
  set(KVO_PC_PREFIX ${CMAKE_INSTALL_PREFIX})
  set(KVO_PC_LIBDIR "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
elseif(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(KVO_PC_PREFIX ${CMAKE_INSTALL_PREFIX})
  set(KVO_PC_LIBDIR ${CMAKE_INSTALL_LIBDIR})
else()
  file(RELATIVE_PATH kvo_pc_to_prefix
    /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
  string(REGEX REPLACE "/$" "" kvo_pc_to_prefix "${kvo_pc_to_prefix}")
  set(KVO_PC_PREFIX "\${pcfiledir}/${kvo_pc_to_prefix}")
  set(KVO_PC_LIBDIR "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
endif()
if(IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  set(KVO_PC_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR})
else()
  set(KVO_PC_INCLUDEDIR "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
endif()
configure_file(${PROJECT_SOURCE_DIR}/cmake/kvoDither.pc.in
  ${PROJECT_BINARY_DIR}/kvoDither.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/kvoDither.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)
