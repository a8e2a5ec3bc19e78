# Cross-compiling for arm64 Linux with Debian's aarch64-linux-gnu toolchain,
# against the arm64 libraries that multiarch installs beside the machine's
# own (libpng, libjpeg, giflib, libwebp, libtiff and stb, for the tool; see
# scripts/deps.sh arm64).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
# The cross compiler's own runtime lives under /usr/aarch64-linux-gnu, the
# multiarch libraries under /usr/lib/aarch64-linux-gnu and their headers in
# /usr/include, which the find modules reach through the library
# architecture.
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# The programs it builds run under user-mode emulation, with the cross
# runtime's folder as the root for their dynamic loader and libraries. The
# multiarch libpng brings its own arm64 C library, from another release of
# glibc than the cross runtime's loader; the two must not be mixed (threads
# then hang on start), so the loader is pointed at its own C library first.
set(KVO_ARM64_SYSROOT /usr/aarch64-linux-gnu)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L ${KVO_ARM64_SYSROOT}
  -E LD_LIBRARY_PATH=${KVO_ARM64_SYSROOT}/lib)
