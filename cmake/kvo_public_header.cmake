# The one public header, made from include/kvoDither.h.in with the project's
# version in its macros. Every target, the install and the checks take it
# from the build tree's include/ folder.
set(KVO_PUBLIC_INCLUDE_DIR ${PROJECT_BINARY_DIR}/include)
configure_file(${PROJECT_SOURCE_DIR}/include/kvoDither.h.in
  ${KVO_PUBLIC_INCLUDE_DIR}/kvoDither.h @ONLY)
