/*
 * Decodes UTF-8 one sequence at a time, checks each code point and appends it as one or two
 * wchar_t. The first bad sequence abandons the whole conversion, so no partial path comes back; an
 * empty text gives an empty wide string.
 */
#include "io/utf8_to_wide.h"

#include <cstdint>

namespace kvodither {

std::optional<std::wstring> utf8_to_wide(std::string_view text) {
  std::wstring wide;
  size_t at = 0;
  while (at < text.size()) {
    const auto lead = static_cast<unsigned char>(text[at]);
    // The lead byte gives the sequence's length, its own payload bits and
    // the least code point that length may carry (anything less is an
    // overlong form).
    struct Form {
      unsigned char mask, lead;
      int length;
      char32_t least;
    };
    static constexpr Form kForms[] = {{0x80, 0x00, 1, 0x0},
                                      {0xE0, 0xC0, 2, 0x80},
                                      {0xF0, 0xE0, 3, 0x800},
                                      {0xF8, 0xF0, 4, 0x10000}};
    const Form* form = nullptr;
    for (const Form& candidate : kForms) {
      // The patterns exclude one another, so at most one form matches; a stray continuation byte
      // such as 0x80 matches none.
      if ((lead & candidate.mask) == candidate.lead) form = &candidate;
    }
    if (form == nullptr) return std::nullopt;
    const int length = form->length;
    const char32_t least = form->least;
    char32_t code = lead & static_cast<unsigned char>(~form->mask);
    // Must precede the loop, which would otherwise read past the end of a sequence cut short.
    if (text.size() - at < static_cast<size_t>(length)) return std::nullopt;
    for (int k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[at + size_t(k)]);
      if ((next & 0xC0) != 0x80) return std::nullopt;
      code = code << 6 | (next & 0x3Fu);
    }
    if (code == 0 || code < least || code > 0x10FFFF ||
        (code >= 0xD800 && code <= 0xDFFF)) {
      return std::nullopt;
    }
    if constexpr (sizeof(wchar_t) == 2) {
      if (code >= 0x10000) {
        // U+1F600 leaves 0xF600: its upper bits 0x3D give 0xD83D, its lower ten 0x200 give 0xDE00.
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
