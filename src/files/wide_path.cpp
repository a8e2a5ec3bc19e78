#include "files/wide_path.h"

#include <cassert>
#include <cstdint>
#include <cwchar>

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

namespace kvo {

#if defined(_WIN32)

namespace {

// A path in the extended form (\\?\) or the device form (\\.\) already is
// what Windows' file functions read.
bool is_extended_or_device(const NativePath& path) {
  return path.starts_with(L"\\\\?\\") || path.starts_with(L"\\\\.\\");
}

}  // namespace

// Windows' file functions take a path of MAX_PATH (260) characters or more
// only in the extended form, \\?\C:\... or \\?\UNC\server\share\..., which
// they pass on unparsed. So every other path is first made full as Windows
// would read it (against the current folder, with . and .. and forward
// slashes resolved) and then put in that form: a long path, or the longer
// name of a temporary file beside it, then works like a short one.
std::optional<NativePath> native_path(const wchar_t* path) {
  assert(path != nullptr);
  if (path[0] == L'\0') return std::nullopt;
  if (is_extended_or_device(path)) return NativePath(path);
  const DWORD needed = GetFullPathNameW(path, 0, nullptr, nullptr);
  if (needed == 0) return std::nullopt;
  NativePath full(needed, L'\0');
  const DWORD length = GetFullPathNameW(path, needed, full.data(), nullptr);
  if (length == 0 || length >= needed) return std::nullopt;
  full.resize(length);
  if (is_extended_or_device(full)) return full;  // a device name: NUL, COM1
  if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

#else

namespace {

void append_utf8(std::string& out, uint32_t code_point) {
  auto byte = [&](uint32_t value) { out.push_back(static_cast<char>(value)); };
  if (code_point < 0x80) {
    byte(code_point);
  } else if (code_point < 0x800) {
    byte(0xC0 | code_point >> 6);
    byte(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    byte(0xE0 | code_point >> 12);
    byte(0x80 | (code_point >> 6 & 0x3F));
    byte(0x80 | (code_point & 0x3F));
  } else {
    byte(0xF0 | code_point >> 18);
    byte(0x80 | (code_point >> 12 & 0x3F));
    byte(0x80 | (code_point >> 6 & 0x3F));
    byte(0x80 | (code_point & 0x3F));
  }
}

bool is_high_surrogate(uint32_t unit) {
  return unit >= 0xD800 && unit < 0xDC00;
}
bool is_low_surrogate(uint32_t unit) { return unit >= 0xDC00 && unit < 0xE000; }

}  // namespace

std::optional<NativePath> native_path(const wchar_t* path) {
  assert(path != nullptr);
  if (path[0] == L'\0') return std::nullopt;
  // A 16-bit wchar_t holds UTF-16, where a pair of surrogates spells one
  // code point; a 32-bit wchar_t holds the code points themselves.
  constexpr bool kUtf16 = sizeof(wchar_t) == 2;
  std::string out;
  for (const wchar_t* at = path; *at != L'\0'; ++at) {
    // Through the unsigned type of the same width, so that a negative
    // wchar_t reads as a huge value and is refused.
    uint32_t code_point = kUtf16 ? uint32_t{static_cast<uint16_t>(*at)}
                                 : static_cast<uint32_t>(*at);
    if (kUtf16 && is_high_surrogate(code_point) &&
        is_low_surrogate(static_cast<uint16_t>(at[1]))) {
      code_point = 0x10000 + ((code_point - 0xD800) << 10) +
                   (static_cast<uint16_t>(at[1]) - 0xDC00u);
      ++at;
    } else if (is_high_surrogate(code_point) || is_low_surrogate(code_point) ||
               code_point > 0x10FFFF) {
      return std::nullopt;
    }
    append_utf8(out, code_point);
  }
  return out;
}

#endif

}  // namespace kvo
