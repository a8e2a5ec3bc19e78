#include "io/output_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>

#include "files/native_path.h"
#include "files/replacement_file.h"
#include "io/held_signals.h"
#include "io/write_failure.h"
#include "tool_errors.h"

namespace kvodither {
namespace {

// The library's file operations, each keeping the errno value of a write
// or a close that failed: the replacement itself answers only true or false.
struct RecordedOutput {
  kvo::FileOutput standard = kvo::standard_file_output();
  int error = 0;
};

RecordedOutput& recorded(void* context) {
  return *static_cast<RecordedOutput*>(context);
}

kvo::FileOutput recording_output(RecordedOutput& record) {
  return {
      [](void* context, const kvo::PathChar* name,
         const kvo::TargetState& replaced, bool* name_taken) {
        const kvo::FileOutput& standard = recorded(context).standard;
        return standard.create_new(standard.context, name, replaced,
                                   name_taken);
      },
      [](void* context, const kvo::PathChar* name) {
        const kvo::FileOutput& standard = recorded(context).standard;
        return standard.open_in_place(standard.context, name);
      },
      [](void* context, std::FILE* file, const void* bytes,
         std::size_t count) {
        RecordedOutput& out = recorded(context);
        errno = 0;
        const bool written =
            out.standard.write(out.standard.context, file, bytes, count);
        if (!written && out.error == 0) out.error = errno;
        return written;
      },
      [](void* context, std::FILE* file) {
        RecordedOutput& out = recorded(context);
        errno = 0;
        const bool closed = out.standard.close(out.standard.context, file);
        if (!closed && out.error == 0) out.error = errno;
        return closed;
      },
      &record};
}

void write_standard_output(std::span<const uint8_t> bytes) {
  if (isatty(STDOUT_FILENO)) {
    throw file_failure("standard output",
                       "is a terminal; redirect it to a file or a pipe");
  }
  size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t result = ::write(STDOUT_FILENO, bytes.data() + written,
                                   bytes.size() - written);
    if (result < 0 && errno == EINTR) continue;
    if (result < 0) {
      throw file_failure("standard output", std::string("cannot be written: ") +
                                                std::strerror(errno));
    }
    written += static_cast<size_t>(result);
  }
}

}  // namespace

std::string shown_output_name(const std::string& path) {
  return path == "-" ? "standard output" : path;
}

void write_output_file(const std::string& path,
                       std::span<const uint8_t> bytes) {
  if (path == "-") {
    write_standard_output(bytes);
    return;
  }
  std::optional<kvo::NativePath> name = kvo::NativePath::concatenate({path});
  if (!name) throw std::bad_alloc();
  RecordedOutput record;
  // Declared before the file, so that the signals are let in only once the
  // temporary file is gone.
  HeldSignals held;
  kvo::ReplacementFile file(*name, recording_output(record));
  if (!file.is_open()) throw file_failure(path, reason_found_at(path));
  // A device or a pipe has no temporary file, and a slow reader must not
  // keep the tool from being interrupted.
  if (file.writes_in_place()) held.release();
  if (!file.write(bytes.data(), bytes.size()) || !file.commit()) {
    throw file_failure(path, write_failure_reason(path, record.error));
  }
}

}  // namespace kvodither
