/*
 * Builds zero-terminated path strings without throwing: concatenate sums the part lengths, has
 * of_length allocate once, then copies the parts in order.
 */
#include "files/native_path.h"

#include <algorithm>
#include <new>

namespace kvo {

namespace {

#if defined(_WIN32)
// The colon counts too, so that "C:a.bmp" gives the folder "C:" and keeps its drive.
bool is_separator(wchar_t c) { return c == L'\\' || c == L'/' || c == L':'; }
#else
bool is_separator(char c) { return c == '/'; }
#endif

}  // namespace

std::optional<NativePath> NativePath::of_length(std::size_t length) {
  NativePath path;
  // The zero-initialising form: the characters past those the caller fills
  // and the terminator are 0.
  path.chars_.reset(new (std::nothrow) PathChar[length + 1]());
  if (!path.chars_) return std::nullopt;
  path.size_ = length;
  return path;
}

std::optional<NativePath> NativePath::concatenate(
    std::initializer_list<PathView> parts) {
  std::size_t length = 0;
  for (const PathView part : parts) length += part.size();
  std::optional<NativePath> path = of_length(length);
  if (!path) return std::nullopt;
  PathChar* at = path->data();
  for (const PathView part : parts)
    at = std::copy(part.begin(), part.end(), at);
  return path;
}

// The result is a view into the characters of path and must not outlive them: "/tmp/a.bmp" gives
// "/tmp/".
PathView folder_of(PathView path) {
  std::size_t length = path.size();
  while (length > 0 && !is_separator(path[length - 1])) --length;
  return path.substr(0, length);
}

}  // namespace kvo
