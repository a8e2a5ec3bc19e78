# Compiler settings shared by every target of the project, gathered on one
# interface target so that each target states it once.
option(KVO_HARDEN
  "Harden optimised Linux builds as a distribution would (stack protector, fortified calls, CET, full RELRO, no executable stack)"
  ON)
option(KVO_FUZZ "Build the libFuzzer targets under fuzz/ (needs clang)" OFF)
option(KVO_TSAN "Build with ThreadSanitizer" OFF)
option(KVO_SIMD "Compile the SIMD twins of the row kernels (off: the scalar references alone)" ON)

add_library(kvo_build_settings INTERFACE)

if(NOT KVO_SIMD)
  target_compile_definitions(kvo_build_settings INTERFACE KVO_NO_SIMD)
endif()

if(MSVC)
  target_compile_options(kvo_build_settings INTERFACE /W4 /fp:precise)
  if(KVO_WERROR)
    target_compile_options(kvo_build_settings INTERFACE /WX)
  endif()
  return()
endif()

# The reducers' results hang on IEEE double rounding of each operation, so
# the compiler must never fuse a multiply and an add.
target_compile_options(kvo_build_settings INTERFACE
  -ffp-contract=off
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion)
if(KVO_WERROR)
  target_compile_options(kvo_build_settings INTERFACE -Werror)
endif()

if(KVO_SANITIZE)
  target_compile_options(kvo_build_settings INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(kvo_build_settings INTERFACE -fsanitize=address,undefined)
endif()

if(KVO_TSAN)
  target_compile_options(kvo_build_settings INTERFACE
    -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(kvo_build_settings INTERFACE -fsanitize=thread)
endif()

if(KVO_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "KVO_FUZZ needs clang's libFuzzer (the fuzz preset sets clang)")
  endif()
  # Every target gets the coverage feedback and the sanitizers; only the fuzz
  # targets link libFuzzer's main (fuzz/CMakeLists.txt). clang links the
  # sanitizer runtime into executables only, so the shared object leaves its
  # calls into it for the executable that loads it: -z undefs lifts the
  # --no-undefined of its link for this build alone. (The C host example
  # lacks the runtime's C++ part and would not link: the fuzz preset leaves
  # it out.)
  target_compile_options(kvo_build_settings INTERFACE
    -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all
    -fno-omit-frame-pointer)
  target_link_options(kvo_build_settings INTERFACE
    -fsanitize=address,undefined "LINKER:-z,undefs")
endif()

# What a distribution's packaging flags add, for the optimised builds of the
# shared object and the tool. None of it touches the arithmetic: the stack
# canaries, the checked copies and the CET landing pads change no result bit.
# The sanitizer builds go without: _FORTIFY_SOURCE hides calls from them.
if(KVO_HARDEN AND CMAKE_SYSTEM_NAME STREQUAL "Linux" AND
   NOT (KVO_SANITIZE OR KVO_TSAN OR KVO_FUZZ))
  set(kvo_optimised "$<CONFIG:Release,RelWithDebInfo,MinSizeRel>")
  # Fortification needs the optimiser; a compiler that predefines another
  # level would warn about the redefinition, hence the -U first.
  target_compile_options(kvo_build_settings INTERFACE
    -fstack-protector-strong
    "$<${kvo_optimised}:-U_FORTIFY_SOURCE>"
    "$<${kvo_optimised}:-D_FORTIFY_SOURCE=2>")
  # The library's copies all go to buffers whose size only the caller knows,
  # so no fortified call shows in its symbols; its debug information records
  # the macros instead (-g3), for scripts/check_hardening.sh to read.
  target_compile_options(kvo_build_settings INTERFACE
    "$<$<AND:$<CONFIG:RelWithDebInfo>,$<IN_LIST:$<TARGET_PROPERTY:NAME>,kvoDither;kvoDither_core;kvo_files>>:-g3>")
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
    target_compile_options(kvo_build_settings INTERFACE -fcf-protection)
  endif()
  target_link_options(kvo_build_settings INTERFACE
    "LINKER:-z,relro" "LINKER:-z,now" "LINKER:-z,noexecstack")
  # Position-independent executables, so that the tool's own code is placed
  # at random too (CMAKE_POSITION_INDEPENDENT_CODE asks for it).
  include(CheckPIESupported)
  check_pie_supported()
endif()
