/*
 * Turns a file's bytes into colour keys, and keys back into text. parse_palette looks for a
 * picture first, then for the GIMP header, and takes everything else as hex text. Both text
 * parsers walk their input with for_each_line, which supplies the line number for their errors.
 * Each form ends in check_count, so a returned palette holds 1 to 256 colours; only the picture
 * form drops duplicates.
 */
#include "palettes/palette_files.h"

#include <algorithm>
#include <charconv>
#include <unordered_set>

#include "io/input_file.h"
#include "images/image_reader.h"
#include "palettes/hex_colors.h"
#include "tool_errors.h"

namespace kvodither {
namespace {

constexpr size_t kMostColors = 256;

// Calls `take(line_number, line)` for each line of `text`.
template <typename Take>
void for_each_line(std::string_view text, Take take) {
  int number = 1;
  // Empty text gives no call at all, and a final newline adds no empty line: "a\nb\n" is two
  // lines.
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    take(number++, line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
}

std::string_view trim(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

Failure line_failure(const std::string& path, int line,
                     const std::string& reason) {
  return file_failure(path, "line " + std::to_string(line) + ": " + reason);
}

void check_count(const std::vector<uint32_t>& colors, const std::string& path) {
  if (colors.empty()) throw file_failure(path, "holds no colours");
  if (colors.size() > kMostColors) {
    throw file_failure(path, "holds more than 256 colours");
  }
}

std::vector<uint32_t> palette_of_picture(std::span<const uint8_t> bytes,
                                         const std::string& path) {
  const ArgbImage image = decode_image(bytes, path);
  std::vector<uint32_t> colors;
  std::unordered_set<uint32_t> seen;
  for (uint32_t pixel : image.pixels) {
    if ((pixel >> 24) == 0) continue;
    // The key drops alpha, so two visible pixels that differ only in alpha count as one colour.
    const uint32_t key = pixel & 0xFFFFFFu;
    if (!seen.insert(key).second) continue;
    colors.push_back(key);
    // The 257th colour settles the matter, so a photograph is not scanned to its end; check_count
    // then refuses it.
    if (colors.size() > kMostColors) break;
  }
  check_count(colors, path);
  return colors;
}

}  // namespace

std::vector<uint32_t> parse_gimp_palette(std::string_view text,
                                         const std::string& path) {
  std::vector<uint32_t> colors;
  for_each_line(text, [&](int number, std::string_view raw) {
    const std::string_view line = trim(raw);
    // The header has to match whole: "GIMP Palette 2" passes the prefix test in parse_palette but
    // is refused here.
    if (number == 1) {
      if (line != "GIMP Palette") {
        throw line_failure(path, number,
                           "a GIMP palette starts with 'GIMP Palette'");
      }
      return;
    }
    if (line.empty() || line.starts_with('#') || line.starts_with("Name:") ||
        line.starts_with("Columns:")) {
      return;
    }
    int channels[3];
    const char* at = line.data();
    const char* end = line.data() + line.size();
    for (int& channel : channels) {
      while (at < end && (*at == ' ' || *at == '\t')) ++at;
      const auto [next, error] = std::from_chars(at, end, channel);
      // The error test comes first because from_chars leaves channel unset when it fails. The
      // number must also end at a blank or the line's end, so "12a" is refused.
      if (error != std::errc() || channel < 0 || channel > 255 ||
          (next < end && *next != ' ' && *next != '\t')) {
        throw line_failure(path, number,
                           "expected red, green and blue from 0 to 255");
      }
      at = next;
    }
    // Nothing after the third number is looked at, so a colour name may follow it.
    colors.push_back(static_cast<uint32_t>(channels[0]) << 16 |
                     static_cast<uint32_t>(channels[1]) << 8 |
                     static_cast<uint32_t>(channels[2]));
  });
  check_count(colors, path);
  return colors;
}

std::vector<uint32_t> parse_hex_palette(std::string_view text,
                                        const std::string& path) {
  std::vector<uint32_t> colors;
  for_each_line(text, [&](int number, std::string_view line) {
    size_t at = 0;
    while (at < line.size()) {
      at = line.find_first_not_of(" \t,", at);
      if (at == std::string_view::npos) break;
      // find_first_of gives npos for a token that runs to the line's end; min turns that into the
      // line's length.
      const size_t end = std::min(line.find_first_of(" \t,", at), line.size());
      const std::string_view token = line.substr(at, end - at);
      const auto color = parse_hex_color(token);
      // A colour is tried before a comment: "#decade" is six hex digits and becomes 0xDECADE,
      // while "#note" or a lone "#" fails to parse and ends the line.
      if (color) {
        if (color->has_alpha) {
          throw line_failure(path, number,
                             "'" + std::string(token) +
                                 "' has an alpha byte; a palette has none");
        }
        colors.push_back(color->value);
      } else if (token.starts_with('#') || token.starts_with(';')) {
        break;
      } else {
        throw line_failure(path, number,
                           "'" + std::string(token) + "' is not a colour");
      }
      at = end;
    }
  });
  check_count(colors, path);
  return colors;
}

std::vector<uint32_t> read_palette_file(const std::string& path) {
  return parse_palette(read_file(path), path);
}

std::vector<uint32_t> parse_palette(std::span<const uint8_t> bytes,
                                    const std::string& path) {
  if (sniff_format(bytes)) return palette_of_picture(bytes, path);
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()),
                              bytes.size());
  if (text.starts_with("GIMP Palette")) return parse_gimp_palette(text, path);
  return parse_hex_palette(text, path);
}

std::string format_hex_palette(const std::vector<uint32_t>& colors) {
  std::string text;
  // Read back, "#" with six digits is tried as a colour before a comment, so no entry is lost.
  for (uint32_t color : colors) text += hex_rgb(color) + "\n";
  return text;
}

}  // namespace kvodither
