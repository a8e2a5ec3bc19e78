# Writes OUTPUT, a C++ source holding the text of each palette file
# PALETTE_DIR/NAME.gpl for the NAMES (a list separated by commas), in that
# order, for embedded_palette_files(). Run at build time by the rule that
# kvo_embedded_palettes() (tools/palettes/embedded_palettes.cmake) sets up.
string(REPLACE "," ";" names "${NAMES}")
set(entries "")
foreach(name IN LISTS names)
  file(READ ${PALETTE_DIR}/${name}.gpl text)
  if(text MATCHES "\\)gpl\"")
    message(FATAL_ERROR "${name}.gpl holds )gpl\", which ends the literal")
  endif()
  string(APPEND entries "    {\"${name}\", R\"gpl(${text})gpl\"},\n")
endforeach()
file(WRITE ${OUTPUT}
"// Made at build time from the files under palettes/ by
// tools/palettes/embed_palettes.cmake; edit those files, not this one.
#include \"palettes/embedded_palette_files.h\"

namespace kvodither {
namespace {

constexpr EmbeddedPaletteFile kFiles[] = {
${entries}};

}  // namespace

std::span<const EmbeddedPaletteFile> embedded_palette_files() { return kFiles; }

}  // namespace kvodither
")
