# The cross-compiled tests run under Wine, one process per test program:
# Wine takes a while to start, so a process per test case would be slow.
# Debian keeps wine64 in Wine's library folder, off the PATH, so the program
# is looked up among the files of the package that ships it.
set(KVO_WINE_PACKAGE wine64 CACHE STRING "The Debian package that ships wine64")
if(NOT KVO_WINE)
  execute_process(COMMAND dpkg-query -L ${KVO_WINE_PACKAGE}
    OUTPUT_VARIABLE kvo_wine_files ERROR_QUIET)
  string(REGEX MATCHALL "[^\n]*/wine64(\n|$)" kvo_wine_files "${kvo_wine_files}")
  list(TRANSFORM kvo_wine_files STRIP)
  list(TRANSFORM kvo_wine_files REPLACE "/wine64$" "")
endif()
find_program(KVO_WINE wine64 HINTS ${kvo_wine_files})
if(NOT KVO_WINE)
  message(FATAL_ERROR "wine64 not found: the Windows tests need it "
    "(scripts/deps.sh windows-tests installs it)")
endif()

# A Wine prefix of the build's own, made once here: test programs started in
# parallel would otherwise race to create it. The DLL's folder is on Wine's
# search path, so hosts find kvoDither.dll as they would beside them.
set(KVO_WINE_PREFIX ${PROJECT_BINARY_DIR}/wine-prefix)
set(CMAKE_CROSSCOMPILING_EMULATOR
  env WINEPREFIX=${KVO_WINE_PREFIX} WINEDEBUG=-all
  WINEPATH=${PROJECT_BINARY_DIR}/src ${KVO_WINE})
if(NOT EXISTS ${KVO_WINE_PREFIX}/system.reg)
  message(STATUS "Making the Wine prefix ${KVO_WINE_PREFIX}")
  execute_process(COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} wineboot --init
    RESULT_VARIABLE kvo_wineboot_failed OUTPUT_QUIET ERROR_QUIET)
  if(kvo_wineboot_failed)
    message(FATAL_ERROR "wineboot could not make ${KVO_WINE_PREFIX}")
  endif()
endif()
