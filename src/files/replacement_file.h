#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include "files/native_path.h"

namespace kvo {

// What stands at a replacement's target when it begins.
struct TargetState {
  NativePath path;  // the target, through any symbolic links
  bool exists = false;
  bool regular = false;
  bool writable = false;
#if !defined(_WIN32)
  struct stat status {};
#endif
};

// The file operations of a replacement, passed in so that tests can make a
// write or the close fail. The library passes standard_file_output().
struct FileOutput {
  // Creates `name` for binary writing, failing if anything exists under that
  // name already; sets *name_taken when that was the reason. The new file
  // takes the owner and permission bits of the file it is to replace, when
  // `replaced` exists.
  std::FILE* (*create_new)(void* context, const PathChar* name,
                           const TargetState& replaced, bool* name_taken);
  // Opens an existing file that is not a regular one (a device, a pipe) for
  // writing as it stands, without waiting: a pipe that no process reads
  // fails at once rather than holding the call until a reader comes.
  std::FILE* (*open_in_place)(void* context, const PathChar* name);
  // Writes all `count` bytes; false if any of them could not be written.
  bool (*write)(void* context, std::FILE* file, const void* bytes,
                std::size_t count);
  // Flushes the file to the disk and closes it; the file is closed even
  // when the result is false.
  bool (*close)(void* context, std::FILE* file);
  void* context;
};

FileOutput standard_file_output();

// What stands at `target`, as a replacement finds it: a device or a pipe
// through the name as given, anything else where its chain of symbolic links
// ends. nullopt for a chain that loops or runs too long, or when there is no
// memory for the name.
std::optional<TargetState> inspect_target(const NativePath& target);

// A file that replaces `target` only once it is complete. It is written under
// a fresh name in the target's folder, created exclusively so that it cannot
// clobber anything, and renamed over the target when every write and the
// close have succeeded: a failed or abandoned replacement leaves the old
// target as it was and removes its temporary file. A target that is a
// symbolic link stays one and the file it points to is replaced, or created
// when it does not exist yet, in the link target's own folder; an existing
// file passes its owner and permission bits on, and one the caller may not
// write is not replaced. A device or a pipe is written in place.
class ReplacementFile {
 public:
  ReplacementFile(const NativePath& target, const FileOutput& output);
  ~ReplacementFile();
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  // False when no temporary file could be created (the folder is missing,
  // or not writable, or there was no memory for the names): nothing was
  // created.
  bool is_open() const { return file_ != nullptr; }

  // True when the target is a device or a pipe, written as it stands: no
  // temporary file exists at any time.
  bool writes_in_place() const { return in_place_; }

  bool write(const void* bytes, std::size_t count);

  // Closes the temporary file and moves it over the target. True only when
  // that and every write before it succeeded; otherwise the temporary file is
  // removed and the target is untouched.
  bool commit();

 private:
  void abandon();

  NativePath target_;
  FileOutput output_;
  NativePath temporary_;
  std::FILE* file_ = nullptr;
  bool failed_ = false;
  bool in_place_ = false;
};

// The name of the temporary file for `target`: in the same folder (so that
// the rename stays within one file system), built from `token`; nullopt
// when there is no memory for it.
std::optional<NativePath> temporary_name_beside(PathView target,
                                                uint64_t token);

}  // namespace kvo
