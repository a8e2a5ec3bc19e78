#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace kvodither {

// The one way the tool writes a file, "-" meaning standard output. A file
// is replaced as the library's BMP writer replaces one:
//   - the new contents go to a fresh file in the target's folder, created
//     exclusively, and are renamed over the target only once complete and
//     flushed to disk, so a failed or interrupted run (SIGINT, SIGTERM)
//     leaves an earlier file whole and no temporary file behind;
//   - the replacement keeps the old file's permission bits and, where the
//     user may set it, its owner;
//   - a symbolic link stays a link: the file it names is written, also when
//     that file does not exist yet (its folder must);
//   - a file the user may not write is refused, as an ordinary open would
//     refuse it, even in a folder the user may write;
//   - a device, a pipe or a socket is written as it stands; it is opened
//     without waiting, so a pipe that nobody reads fails at once.
// Every failure throws Failure naming the path and the reason.
class OutputFile {
 public:
  explicit OutputFile(const std::string& path);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  void write(std::span<const uint8_t> bytes);
  // Makes the file final. Without it the destructor abandons the output.
  void commit();

 private:
  void abandon() noexcept;
  [[noreturn]] void fail(const std::string& what, int error);

  std::string path_;       // as the user gave it, for messages
  std::string target_;     // the file that is replaced, links followed
  std::string temporary_;  // empty when written in place
  int descriptor_ = -1;
  bool owned_ = false;  // the descriptor is ours to close
};

// Writes the bytes to `path` through an OutputFile.
void write_output_file(const std::string& path, std::span<const uint8_t> bytes);

}  // namespace kvodither
