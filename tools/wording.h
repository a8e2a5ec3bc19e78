#pragma once

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kvodither {

// How the tool's messages word a count and a choice of names.

// "1 colour", "2 colours"; `plural` for words that do not just add an s.
inline std::string counted(int64_t count, std::string_view singular,
                           std::string_view plural = {}) {
  std::string text = std::to_string(count) + " ";
  if (count == 1) return text + std::string(singular);
  return text +
         (plural.empty() ? std::string(singular) + "s" : std::string(plural));
}

// "a, b or c", or with `last` "and", "a, b and c".
inline std::string alternatives(std::span<const std::string_view> names,
                                std::string_view last = "or") {
  std::string text;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += i + 1 == names.size() ? " " + std::string(last) + " " : ", ";
    text += names[i];
  }
  return text;
}

// Names the user types are matched in any case: "VGA16" is vga16.
inline std::string lower_case(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return out;
}

// The words of `text` in lines of at most `width` columns, each line
// `indent` spaces in and every line but the last ending in a newline: for
// help paragraphs made of names.
inline std::string wrapped_words(std::string_view text, size_t width,
                                 size_t indent = 0) {
  std::string out;
  size_t line = 0;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = std::min(text.find(' ', at), text.size());
    const size_t length = end - at;
    if (line > 0 && indent + line + 1 + length > width) {
      out += '\n';
      line = 0;
    }
    if (line == 0) {
      out += std::string(indent, ' ');
    } else {
      out += ' ';
      ++line;
    }
    out += text.substr(at, length);
    line += length;
    at = end + 1;
  }
  return out;
}

}  // namespace kvodither
