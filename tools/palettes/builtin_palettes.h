#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kvodither {

// The palettes the tool knows by name: the GIMP palette files under
// palettes/, compiled in (embedded_palette_files.h). Each file names its
// palette on its "Name:" line and where its colours come from on a
// "# Source:" comment.
struct BuiltinPalette {
  std::string_view name;    // what --palette takes: the file's name
  std::string_view title;   // the file's "Name:"
  std::string_view source;  // the file's "# Source:"
  std::vector<uint32_t> colors;  // 0xRRGGBB, in the file's order
};

// Every built-in palette, read from the embedded files on first use.
std::span<const BuiltinPalette> builtin_palettes();

// By name in any case; "grey2" is bw. Null for a name not built in.
const BuiltinPalette* builtin_palette(std::string_view name);

std::vector<std::string_view> builtin_palette_names();

// One line per palette: its name, colour count, title and source, for
// `kvodither palettes` and --palette list.
std::string builtin_palette_list();

}  // namespace kvodither
