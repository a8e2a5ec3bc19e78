#pragma once

#include <optional>
#include <string>

namespace kvo {

// A file name as the platform's file functions take it: on Windows the wide
// path made full in the extended form (\\?\ first), UTF-8 bytes elsewhere.
#if defined(_WIN32)
using NativePath = std::wstring;
#else
using NativePath = std::string;
#endif

// Converts a zero-terminated wide path. Refuses (nullopt) an empty path and,
// where a conversion is needed, a path holding something that is no Unicode
// scalar value: a surrogate code unit that is not part of a pair, or a value
// beyond 0x10FFFF. Such a path has no faithful UTF-8 spelling, and writing a
// file under a mangled name would be worse than refusing.
std::optional<NativePath> native_path(const wchar_t* path);

}  // namespace kvo
