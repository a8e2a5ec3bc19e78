#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kvodither {

// The wide-character form of a UTF-8 path, for VRAMSaveFileBMPW: UTF-32 where
// wchar_t has 32 bits, UTF-16 with surrogate pairs where it has 16. Empty
// when `text` is not valid UTF-8 (overlong forms, surrogates, code points
// beyond U+10FFFF) or holds a NUL.
std::optional<std::wstring> utf8_to_wide(std::string_view text);

}  // namespace kvodither
