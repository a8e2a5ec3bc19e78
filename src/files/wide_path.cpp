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
bool is_extended_or_device(PathView path) {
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
  if (is_extended_or_device(path)) return NativePath::concatenate({path});
  const DWORD needed = GetFullPathNameW(path, 0, nullptr, nullptr);
  if (needed == 0) return std::nullopt;
  std::optional<NativePath> full = NativePath::of_length(needed);
  if (!full) return std::nullopt;
  const DWORD length = GetFullPathNameW(path, needed, full->data(), nullptr);
  if (length == 0 || length >= needed) return std::nullopt;
  const PathView spelled(full->c_str(), length);
  // A device name (NUL, COM1) comes back in the device form.
  if (is_extended_or_device(spelled)) return NativePath::concatenate({spelled});
  if (spelled.starts_with(L"\\\\")) {
    return NativePath::concatenate({L"\\\\?\\UNC\\", spelled.substr(2)});
  }
  return NativePath::concatenate({L"\\\\?\\", spelled});
}

#else

namespace {

bool is_high_surrogate(uint32_t unit) {
  return unit >= 0xD800 && unit < 0xDC00;
}
bool is_low_surrogate(uint32_t unit) { return unit >= 0xDC00 && unit < 0xE000; }

// Reads the code points of a wide path one by one: a 16-bit wchar_t holds
// UTF-16, where a pair of surrogates spells one code point; a 32-bit wchar_t
// holds the code points themselves.
class CodePoints {
 public:
  explicit CodePoints(const wchar_t* path) : at_(path) {}

  bool done() const { return *at_ == L'\0'; }

  // The next code point, or nullopt for a value that is no scalar value.
  std::optional<uint32_t> next() {
    constexpr bool kUtf16 = sizeof(wchar_t) == 2;
    // Through the unsigned type of the same width, so that a negative
    // wchar_t reads as a huge value and is refused.
    uint32_t code_point = kUtf16 ? uint32_t{static_cast<uint16_t>(*at_)}
                                 : static_cast<uint32_t>(*at_);
    ++at_;
    if (kUtf16 && is_high_surrogate(code_point) &&
        is_low_surrogate(static_cast<uint16_t>(*at_))) {
      code_point = 0x10000 + ((code_point - 0xD800) << 10) +
                   (static_cast<uint16_t>(*at_) - 0xDC00u);
      ++at_;
    } else if (is_high_surrogate(code_point) || is_low_surrogate(code_point) ||
               code_point > 0x10FFFF) {
      return std::nullopt;
    }
    return code_point;
  }

 private:
  const wchar_t* at_;
};

std::size_t utf8_length(uint32_t code_point) {
  if (code_point < 0x80) return 1;
  if (code_point < 0x800) return 2;
  if (code_point < 0x10000) return 3;
  return 4;
}

char* append_utf8(char* out, uint32_t code_point) {
  auto byte = [&](uint32_t value) { *out++ = static_cast<char>(value); };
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
  return out;
}

}  // namespace

std::optional<NativePath> native_path(const wchar_t* path) {
  assert(path != nullptr);
  if (path[0] == L'\0') return std::nullopt;
  // Two passes, so that the name is allocated once and at its exact length.
  std::size_t length = 0;
  for (CodePoints points(path); !points.done();) {
    const std::optional<uint32_t> code_point = points.next();
    if (!code_point) return std::nullopt;
    length += utf8_length(*code_point);
  }
  std::optional<NativePath> out = NativePath::of_length(length);
  if (!out) return std::nullopt;
  char* at = out->data();
  for (CodePoints points(path); !points.done();) {
    at = append_utf8(at, *points.next());
  }
  return out;
}

#endif

}  // namespace kvo
