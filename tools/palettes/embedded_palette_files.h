#pragma once

#include <span>
#include <string_view>

namespace kvodither {

// A palette file under palettes/, compiled into the tool: its name (the
// file's, without .gpl) and its whole text.
struct EmbeddedPaletteFile {
  std::string_view name;
  std::string_view text;
};

// In the order of KVO_BUILTIN_PALETTES (tools/palettes/embedded_palettes.cmake).
// Defined by the source the build makes from the files.
std::span<const EmbeddedPaletteFile> embedded_palette_files();

}  // namespace kvodither
