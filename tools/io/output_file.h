#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace kvodither {

// The one way the tool writes a file, "-" meaning standard output. A file
// is replaced by the library's own replacement code (src/files/), the code
// VRAMSaveFileBMPW uses:
//   - the new contents go to a fresh file in the target's folder, created
//     exclusively, and are renamed over the target only once complete and
//     flushed to disk, so a failed or interrupted run (SIGINT, SIGTERM,
//     SIGHUP, held over the replacement) leaves an earlier file whole and no
//     temporary file behind;
//   - the replacement keeps the old file's permission bits, without the
//     set-user-ID, set-group-ID and sticky bits, and, where the user may set
//     it, its owner;
//   - a symbolic link stays a link: the file it names is written, also when
//     that file does not exist yet (its folder must);
//   - a file the user may not write is refused, as an ordinary open would
//     refuse it, even in a folder the user may write;
//   - a device, a pipe or a socket is written as it stands; it is opened
//     without waiting, so a pipe that nobody reads fails at once.
// Every failure throws Failure naming the path and the reason.
void write_output_file(const std::string& path, std::span<const uint8_t> bytes);

// "standard output" for "-", else the path itself: how messages name an
// output.
std::string shown_output_name(const std::string& path);

}  // namespace kvodither
