#pragma once

#include <string>

namespace kvodither {

// Why the file at `path` could not be created or written, as the tail of a
// message ("cannot be created: the folder out does not exist"), found by
// looking at what stands there: for failures that come without a reason.
// The library's VRAMSaveFileBMPW says only that it failed (errno is not part
// of its contract), and a replacement that could not open its file says no
// more. It looks, and never writes: a pipe is opened without waiting and
// closed again, to tell whether any process reads it.
std::string reason_found_at(const std::string& path);

// The tail for a write or a flush that failed with `error`, an errno value;
// 0 when none is known, and then the reason is looked for at `path`.
std::string write_failure_reason(const std::string& path, int error);

}  // namespace kvodither
