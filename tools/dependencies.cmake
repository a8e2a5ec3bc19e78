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
# libwebp and stb (whose stb_image_resize resamples for --resize and --fit)
# come with no CMake package on Debian: found by their files, which a cross
# build finds under its library architecture.
find_path(WEBP_INCLUDE_DIR webp/encode.h REQUIRED)
find_library(WEBP_LIBRARY webp REQUIRED)
find_path(STB_INCLUDE_DIR stb/stb_image_resize.h REQUIRED)
find_library(STB_LIBRARY stb REQUIRED)

add_library(kvodither_dependencies INTERFACE)
target_link_libraries(kvodither_dependencies INTERFACE
  PNG::PNG JPEG::JPEG ZLIB::ZLIB GIF::GIF TIFF::TIFF ${WEBP_LIBRARY}
  ${STB_LIBRARY} Threads::Threads)
target_include_directories(kvodither_dependencies SYSTEM INTERFACE
  ${WEBP_INCLUDE_DIR} ${STB_INCLUDE_DIR})
