#pragma once

#include <optional>

#include "files/native_path.h"

namespace kvo {

// Converts a zero-terminated wide path: on Windows to the full path in the
// extended form (\\?\ first), elsewhere to UTF-8. Refuses (nullopt) an
// empty path and, where a conversion is needed, a path holding something
// that is no Unicode scalar value: a surrogate code unit that is not part of a
// pair, or a value beyond 0x10FFFF. Such a path has no faithful UTF-8 spelling,
// and writing a file under a mangled name would be worse than refusing. nullopt
// also when the memory for the name cannot be had.
std::optional<NativePath> native_path(const wchar_t* path);

}  // namespace kvo
