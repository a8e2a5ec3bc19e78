#pragma once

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

// "a, b or c".
inline std::string alternatives(std::span<const std::string_view> names) {
  std::string text;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += i + 1 == names.size() ? " or " : ", ";
    text += names[i];
  }
  return text;
}

}  // namespace kvodither
