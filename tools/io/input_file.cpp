/*
 * Reads a file or standard input whole into memory through POSIX calls. Folders are turned away
 * after opening, and the rest is read in chunks until the end or an error. Standard input is never
 * closed here.
 */
#include "io/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tool_errors.h"

namespace kvodither {

std::string shown_name(const std::string& path) {
  return path == "-" ? "standard input" : path;
}

std::vector<uint8_t> read_file(const std::string& path) {
  const bool standard_input = path == "-";
  const int descriptor =
      standard_input ? STDIN_FILENO : open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) {
    if (errno == ENOENT) throw file_failure(path, "not found");
    throw file_failure(path,
                       std::string("cannot be opened: ") + std::strerror(errno));
  }
  struct stat status {};
  if (fstat(descriptor, &status) == 0 && S_ISDIR(status.st_mode)) {
    if (!standard_input) close(descriptor);
    throw file_failure(shown_name(path), "is a folder, not a file");
  }
  std::vector<uint8_t> bytes;
  // The size only saves reallocations; the loop reads to the real end. If fstat failed, the zeroed
  // status is not a regular file and nothing is reserved.
  if (S_ISREG(status.st_mode) && status.st_size > 0) {
    bytes.reserve(static_cast<size_t>(status.st_size));
  }
  uint8_t chunk[1 << 16];
  int error = 0;
  while (true) {
    const ssize_t got = ::read(descriptor, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    // Kept aside because close may change errno before the message is made.
    if (got < 0) error = errno;
    if (got <= 0) break;
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
  if (!standard_input) close(descriptor);
  if (error != 0) {
    throw file_failure(shown_name(path),
                       std::string("cannot be read: ") + std::strerror(error));
  }
  return bytes;
}

}  // namespace kvodither
