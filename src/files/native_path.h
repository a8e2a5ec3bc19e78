#pragma once

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string_view>

namespace kvo {

// The character type of the platform's file functions: UTF-16 on Windows,
// UTF-8 bytes elsewhere.
#if defined(_WIN32)
using PathChar = wchar_t;
#else
using PathChar = char;
#endif

using PathView = std::basic_string_view<PathChar>;

// A zero-terminated file name in the platform's spelling. Its characters come
// from new (std::nothrow), so building one never throws: a failed allocation
// gives nullopt, which the export answers with 0 like any other refusal. A
// std::string would throw std::bad_alloc through the C interface instead.
class NativePath {
 public:
  NativePath() = default;

  // `length` characters, each 0, ready to be filled through data().
  static std::optional<NativePath> of_length(std::size_t length);

  // The parts one after the other.
  static std::optional<NativePath> concatenate(
      std::initializer_list<PathView> parts);

  const PathChar* c_str() const { return chars_ ? chars_.get() : kEmpty; }
  PathChar* data() { return chars_.get(); }
  std::size_t size() const { return size_; }
  PathView view() const { return {c_str(), size_}; }

 private:
  static constexpr PathChar kEmpty[1] = {};

  std::unique_ptr<PathChar[]> chars_;
  std::size_t size_ = 0;
};

// The folder part of `path`: everything up to and including its last
// separator, empty for a bare name.
PathView folder_of(PathView path);

}  // namespace kvo
