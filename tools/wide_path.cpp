/*
 * Decodes UTF-8 strictly into wide characters, one code point per pass, and gives nullopt for the
 * whole text at the first malformed sequence or NUL. Empty input gives an empty string, not
 * nullopt.
 */
#include "wide_path.h"

#include <cstdint>

namespace kvodither {

std::optional<std::wstring> utf8_to_wide(std::string_view text) {
  std::wstring wide;
  size_t at = 0;
  while (at < text.size()) {
    const auto lead = static_cast<unsigned char>(text[at]);
    int length = 0;
    char32_t code = 0;
    char32_t least = 0;
    if (lead < 0x80) {
      length = 1, code = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      length = 2, code = lead & 0x1Fu, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3, code = lead & 0x0Fu, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4, code = lead & 0x07u, least = 0x10000;
    } else {
      return std::nullopt;
    }
    // Keeps the loop below from reading past the end when the last sequence is cut short.
    if (text.size() - at < static_cast<size_t>(length)) return std::nullopt;
    for (int k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[at + size_t(k)]);
      if ((next & 0xC0) != 0x80) return std::nullopt;
      code = code << 6 | (next & 0x3Fu);
    }
    // Comparing with least refuses overlong forms: C0 AF decodes to 0x2F, below 0x80.
    if (code == 0 || code < least || code > 0x10FFFF ||
        (code >= 0xD800 && code <= 0xDFFF)) {
      return std::nullopt;
    }
    if constexpr (sizeof(wchar_t) == 2) {
      // A 16-bit wchar_t needs a surrogate pair here: U+1F600 leaves 0xF600, giving D83D and DE00.
      if (code >= 0x10000) {
        code -= 0x10000;
        wide.push_back(static_cast<wchar_t>(0xD800 + (code >> 10)));
        wide.push_back(static_cast<wchar_t>(0xDC00 + (code & 0x3FF)));
      } else {
        wide.push_back(static_cast<wchar_t>(code));
      }
    } else {
      wide.push_back(static_cast<wchar_t>(code));
    }
    at += static_cast<size_t>(length);
  }
  return wide;
}

}  // namespace kvodither
