# The built-in palettes: the GIMP palette files under palettes/ at the top of
# the repository, which the Python package reads too. The list below is the
# one place that names them, in the order the tool lists them; the
# configuration stops when a file there is not listed or a listed one is
# missing.
set(KVO_BUILTIN_PALETTES
  bw grey4 grey16 cga ega vga16 web216 handheld-green fantasy16 epaper3
  epaper7)
set(KVO_PALETTE_DIR ${CMAKE_CURRENT_LIST_DIR}/../../palettes)
set(KVO_EMBED_PALETTES_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/embed_palettes.cmake)

file(GLOB kvo_palette_files RELATIVE ${KVO_PALETTE_DIR} ${KVO_PALETTE_DIR}/*.gpl)
foreach(file IN LISTS kvo_palette_files)
  string(REGEX REPLACE "\\.gpl$" "" name ${file})
  if(NOT name IN_LIST KVO_BUILTIN_PALETTES)
    message(FATAL_ERROR "palettes/${file} is not in KVO_BUILTIN_PALETTES "
      "(tools/palettes/embedded_palettes.cmake)")
  endif()
endforeach()
set(KVO_PALETTE_FILES "")
foreach(name IN LISTS KVO_BUILTIN_PALETTES)
  if(NOT EXISTS ${KVO_PALETTE_DIR}/${name}.gpl)
    message(FATAL_ERROR "the built-in palette ${name} has no file "
      "palettes/${name}.gpl")
  endif()
  list(APPEND KVO_PALETTE_FILES ${KVO_PALETTE_DIR}/${name}.gpl)
endforeach()

# kvo_embedded_palettes(<variable>): a rule that writes the source holding
# the palette files into the current binary folder, rewritten whenever a
# file changes; its path goes into <variable>.
function(kvo_embedded_palettes variable)
  set(output ${CMAKE_CURRENT_BINARY_DIR}/embedded_palette_files.cpp)
  string(REPLACE ";" "," names "${KVO_BUILTIN_PALETTES}")
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DOUTPUT=${output} -DPALETTE_DIR=${KVO_PALETTE_DIR}
      -DNAMES=${names} -P ${KVO_EMBED_PALETTES_SCRIPT}
    DEPENDS ${KVO_PALETTE_FILES} ${KVO_EMBED_PALETTES_SCRIPT}
    COMMENT "Embedding the palette files")
  set(${variable} ${output} PARENT_SCOPE)
endfunction()
