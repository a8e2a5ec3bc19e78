/*
 * Passes file operations through to the standard ones, counting the writes and turning one chosen
 * write or the close into a failure. The table from output() carries the object itself as context,
 * and each callback recovers it from there. The call then goes on with the standard table's own
 * context; creating and opening are never altered.
 */
#pragma once

#include <cstddef>
#include <cstdio>

#include "files/replacement_file.h"

namespace kvo::test {

// The standard file operations, except that one write (counted from 1)
// writes only half its bytes and reports failure, or the close reports
// failure after closing the file.
class FailingFileOutput {
 public:
  static FailingFileOutput at_write(int write) {
    return FailingFileOutput(write, false);
  }
  static FailingFileOutput at_close() { return FailingFileOutput(0, true); }

  // The table points back at this object, which must stay alive and in place while the table is in
  // use.
  FileOutput output() {
    return {&FailingFileOutput::create_new, &FailingFileOutput::open_in_place,
            &FailingFileOutput::write, &FailingFileOutput::close, this};
  }
  int writes() const { return writes_; }

 private:
  FailingFileOutput(int failing_write, bool failing_close)
      : failing_write_(failing_write), failing_close_(failing_close) {}

  static FailingFileOutput& self(void* context) {
    return *static_cast<FailingFileOutput*>(context);
  }
  static std::FILE* create_new(void* context, const PathChar* name,
                               const TargetState& replaced, bool* name_taken) {
    const FileOutput& real = self(context).standard_;
    return real.create_new(real.context, name, replaced, name_taken);
  }
  static std::FILE* open_in_place(void* context, const PathChar* name) {
    const FileOutput& real = self(context).standard_;
    return real.open_in_place(real.context, name);
  }
  static bool write(void* context, std::FILE* file, const void* bytes,
                    std::size_t count) {
    FailingFileOutput& s = self(context);
    // The count rises before the comparison, so 0, as at_close passes, matches no write. If the
    // chosen write has 7 bytes, 3 go out.
    if (++s.writes_ == s.failing_write_) {
      s.standard_.write(s.standard_.context, file, bytes, count / 2);
      return false;
    }
    return s.standard_.write(s.standard_.context, file, bytes, count);
  }
  static bool close(void* context, std::FILE* file) {
    FailingFileOutput& s = self(context);
    // The real close stands first, so it runs even when failure is to be reported.
    return s.standard_.close(s.standard_.context, file) && !s.failing_close_;
  }

  FileOutput standard_ = standard_file_output();
  int failing_write_;
  bool failing_close_;
  int writes_ = 0;
};

}  // namespace kvo::test
