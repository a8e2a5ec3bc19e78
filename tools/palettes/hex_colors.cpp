/*
 * Converts between hex colour text and packed integers, checking the length first and then each
 * digit.
 */
#include "palettes/hex_colors.h"

#include <cstdio>

namespace kvodither {
namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<HexColor> parse_hex_color(std::string_view text) {
  if (text.starts_with('#')) {
    // At most one prefix is taken off, so "#0x112233" keeps eight characters and fails at the x.
    text.remove_prefix(1);
  } else if (text.starts_with("0x") || text.starts_with("0X")) {
    text.remove_prefix(2);
  }
  if (text.size() != 6 && text.size() != 8) return std::nullopt;
  uint32_t value = 0;
  for (char c : text) {
    const int digit = hex_digit(c);
    if (digit < 0) return std::nullopt;
    // Eight digits of four bits fill the 32 bits exactly, so no digit is shifted out.
    value = value << 4 | static_cast<uint32_t>(digit);
  }
  return HexColor{value, text.size() == 8};
}

std::string hex_rgb(uint32_t color) {
  // Six digits of a 24-bit value always fit.
  char text[8];
  (void)std::snprintf(text, sizeof text, "#%06x", color & 0xFFFFFFu);
  return text;
}

}  // namespace kvodither
