/*
 * Sends text through stdio's buffer and turns a short write or a failed flush into a thrown
 * failure that carries errno's text.
 */
#include "io/standard_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "tool_errors.h"

namespace kvodither {
namespace {

[[noreturn]] void fail(int error) {
  throw file_failure("standard output",
                     std::string("cannot be written: ") + std::strerror(error));
}

}  // namespace

void print_to_stdout(std::string_view text) {
  if (text.empty()) return;
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) {
    fail(errno);
  }
}

void flush_stdout() {
  // A failed fwrite leaves this flag set on the stream.
  if (std::ferror(stdout) != 0) return;
  if (std::fflush(stdout) != 0) fail(errno);
}

}  // namespace kvodither
