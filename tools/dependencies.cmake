# The libraries the tool's parts are built on, as one interface target,
# kvodither_dependencies: read by tools/CMakeLists.txt and by the fuzz
# targets, which compile the parts again.
if(TARGET kvodither_dependencies)
  return()
endif()
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
find_package(ZLIB REQUIRED)
find_package(GIF REQUIRED)
find_package(TIFF REQUIRED)
find_package(Threads REQUIRED)
# libwebp ships a pkg-config file and no CMake package on Debian.
find_package(PkgConfig REQUIRED)
pkg_check_modules(WEBP REQUIRED IMPORTED_TARGET libwebp)
# stb_image_resize, from Debian's build of stb (libstb-dev): the resampling
# of --resize and --fit.
find_path(STB_INCLUDE_DIR stb/stb_image_resize.h REQUIRED)
find_library(STB_LIBRARY stb REQUIRED)

add_library(kvodither_dependencies INTERFACE)
target_link_libraries(kvodither_dependencies INTERFACE
  PNG::PNG JPEG::JPEG ZLIB::ZLIB GIF::GIF TIFF::TIFF PkgConfig::WEBP
  ${STB_LIBRARY} Threads::Threads)
target_include_directories(kvodither_dependencies SYSTEM INTERFACE
  ${STB_INCLUDE_DIR})
