/*
 * Parses the embedded palette files once and answers lookups and listings from that one table.
 * read_embedded builds the table and builtin_palettes keeps it; the other functions all go through
 * builtin_palettes, so any of them may be called first. Names, titles and sources are views, not
 * copies.
 */
#include "palettes/builtin_palettes.h"

#include <algorithm>
#include <string>

#include "palettes/embedded_palette_files.h"
#include "palettes/palette_files.h"
#include "wording.h"

namespace kvodither {
namespace {

// The rest of the first line of `text` that starts with `prefix`, trimmed.
std::string_view line_after(std::string_view text, std::string_view prefix) {
  size_t at = 0;
  while (at < text.size()) {
    // A last line without a newline ends at the text's size, since find then returns npos.
    const size_t end = std::min(text.find('\n', at), text.size());
    std::string_view line = text.substr(at, end - at);
    if (line.starts_with(prefix)) {
      line.remove_prefix(prefix.size());
      while (line.starts_with(' ')) line.remove_prefix(1);
      while (line.ends_with(' ') || line.ends_with('\r')) line.remove_suffix(1);
      // The result points into text, which must outlive it. An absent prefix gives an empty view.
      return line;
    }
    at = end + 1;
  }
  return {};
}

std::vector<BuiltinPalette> read_embedded() {
  std::vector<BuiltinPalette> palettes;
  for (const EmbeddedPaletteFile& file : embedded_palette_files()) {
    palettes.push_back({file.name, line_after(file.text, "Name:"),
                        line_after(file.text, "# Source:"),
                        parse_gimp_palette(file.text,
                                           std::string(file.name) + ".gpl")});
  }
  return palettes;
}

}  // namespace

std::span<const BuiltinPalette> builtin_palettes() {
  // Built on the first call and kept until the program ends, so spans and pointers into it stay
  // valid.
  static const std::vector<BuiltinPalette> palettes = read_embedded();
  return palettes;
}

const BuiltinPalette* builtin_palette(std::string_view given) {
  // Only the given name is lowered, so a table name with capitals would never match.
  std::string name = lower_case(given);
  if (name == "grey2") name = "bw";
  for (const BuiltinPalette& palette : builtin_palettes()) {
    if (palette.name == name) return &palette;
  }
  return nullptr;
}

std::vector<std::string_view> builtin_palette_names() {
  std::vector<std::string_view> names;
  for (const BuiltinPalette& palette : builtin_palettes()) {
    names.push_back(palette.name);
  }
  return names;
}

std::string builtin_palette_list() {
  size_t widest = 0;
  for (const BuiltinPalette& palette : builtin_palettes()) {
    widest = std::max(widest, palette.name.size());
  }
  std::string text;
  for (const BuiltinPalette& palette : builtin_palettes()) {
    const std::string count =
        counted(int64_t(palette.colors.size()), "colour");
    // Names are padded to the widest plus 2. The count column is 12 wide, and capping its length
    // at 11 keeps one space and stops the unsigned subtraction from wrapping: 10 characters get 2
    // spaces, 14 get 1.
    text += std::string(palette.name) +
            std::string(widest + 2 - palette.name.size(), ' ') + count +
            std::string(12 - std::min<size_t>(count.size(), 11), ' ') +
            std::string(palette.title) + "\n" +
            wrapped_words("source: " + std::string(palette.source), 78,
                          widest + 2) +
            "\n";
  }
  return text;
}

}  // namespace kvodither
