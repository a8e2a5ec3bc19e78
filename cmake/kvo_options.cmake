# Compiler settings shared by every target of the project, gathered on one
# interface target so that each target states it once.
add_library(kvo_build_settings INTERFACE)

if(MSVC)
  target_compile_options(kvo_build_settings INTERFACE /W4 /fp:precise)
  if(KVO_WARNINGS_AS_ERRORS)
    target_compile_options(kvo_build_settings INTERFACE /WX)
  endif()
else()
  # The reducers' results hang on IEEE double rounding of each operation, so
  # the compiler must never fuse a multiply and an add.
  target_compile_options(kvo_build_settings INTERFACE
    -ffp-contract=off
    -Wall -Wextra -Wpedantic -Wshadow -Wconversion)
  if(KVO_WARNINGS_AS_ERRORS)
    target_compile_options(kvo_build_settings INTERFACE -Werror)
  endif()
  if(KVO_SANITIZE)
    target_compile_options(kvo_build_settings INTERFACE
      -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    target_link_options(kvo_build_settings INTERFACE -fsanitize=address,undefined)
  endif()
endif()
