#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kvodither {

// Reads a palette of 1 to 256 colours as colour keys 0xRRGGBB, in the
// file's order. Three forms, told apart by content:
//   - a GIMP palette (.gpl): the line "GIMP Palette", optional "Name:" and
//     "Columns:" lines, then one "R G B [name]" line per colour;
//   - a PNG or JPEG picture of colours: its distinct visible colours in
//     reading order (a row of swatches, for instance);
//   - a text list of hex colours, "#RRGGBB" or "RRGGBB", any number per
//     line, separated by spaces or commas; a "#" or ";" that does not start
//     a colour begins a comment.
// Throws Failure naming `path` and, for text, the line.
std::vector<uint32_t> read_palette_file(const std::string& path);

// The same on a file's bytes already read.
std::vector<uint32_t> parse_palette(std::span<const uint8_t> bytes,
                                    const std::string& path);

// The text parsers alone, for the tests.
std::vector<uint32_t> parse_gimp_palette(std::string_view text,
                                         const std::string& path);
std::vector<uint32_t> parse_hex_palette(std::string_view text,
                                        const std::string& path);

// The colours as a hex list that read_palette_file reads back.
std::string format_hex_palette(const std::vector<uint32_t>& colors);

}  // namespace kvodither
