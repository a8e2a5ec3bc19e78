#include "files/replacement_file.h"

#include <cerrno>
#include <chrono>

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#endif

namespace kvo {

namespace {

#if defined(_WIN32)
constexpr NativePath::value_type kTemporaryStem[] = L".kvoDither-";
constexpr NativePath::value_type kTemporaryExtension[] = L".tmp";
constexpr NativePath::value_type kHexDigits[] = L"0123456789abcdef";

bool is_separator(wchar_t c) { return c == L'\\' || c == L'/' || c == L':'; }

// _O_EXCL creates the file or fails if the name exists, in one step. The
// older C runtime that MinGW links against knows no "x" in fopen modes, so
// the file is opened at the descriptor level. Sets *error to the errno value
// of a failure.
std::FILE* open_exclusive(const NativePath& name, int* error) {
  int descriptor = -1;
  *error = _wsopen_s(&descriptor, name.c_str(),
                     _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _SH_DENYNO,
                     _S_IREAD | _S_IWRITE);
  if (*error != 0) return nullptr;
  std::FILE* file = _wfdopen(descriptor, L"wb");
  if (file == nullptr) {
    *error = errno;
    _close(descriptor);
  }
  return file;
}

bool sync_to_disk(std::FILE* file) { return _commit(_fileno(file)) == 0; }

bool move_over(const NativePath& from, const NativePath& to) {
  return MoveFileExW(from.c_str(), to.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

void remove_file(const NativePath& name) { _wremove(name.c_str()); }

std::FILE* open_in_place(const NativePath& name) {
  std::FILE* file = nullptr;
  return _wfopen_s(&file, name.c_str(), L"wb") == 0 ? file : nullptr;
}

// A read-only file is refused here, as opening it for writing would be:
// MoveFileExW refuses to replace one on Windows itself, but not under every
// implementation of its interface. A folder is no regular file either.
TargetState inspect_target(const NativePath& target) {
  TargetState state{target};
  const DWORD attributes = GetFileAttributesW(target.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return state;
  state.exists = true;
  state.regular = (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  state.writable = (attributes & FILE_ATTRIBUTE_READONLY) == 0;
  return state;
}

bool take_over_permissions(std::FILE*, const TargetState&) { return true; }
#else
constexpr NativePath::value_type kTemporaryStem[] = ".kvoDither-";
constexpr NativePath::value_type kTemporaryExtension[] = ".tmp";
constexpr NativePath::value_type kHexDigits[] = "0123456789abcdef";

bool is_separator(char c) { return c == '/'; }

// "x" creates the file or fails if the name exists, in one step, and the
// new file gets the permissions that "wb" would give it. Sets *error to the
// errno value of a failure.
std::FILE* open_exclusive(const NativePath& name, int* error) {
  errno = 0;
  std::FILE* file = std::fopen(name.c_str(), "wbx");
  *error = file == nullptr ? errno : 0;
  return file;
}

bool sync_to_disk(std::FILE* file) {
  // Without this a crash soon after the rename can leave an empty target on
  // file systems that write the rename before the data. A file system that
  // has no sync at all answers EINVAL, which is no failure of the write.
  return fsync(fileno(file)) == 0 || errno == EINVAL;
}

bool move_over(const NativePath& from, const NativePath& to) {
  return std::rename(from.c_str(), to.c_str()) == 0;
}

void remove_file(const NativePath& name) { std::remove(name.c_str()); }

std::FILE* open_in_place(const NativePath& name) {
  return std::fopen(name.c_str(), "wb");
}

TargetState inspect_target(const NativePath& target) {
  TargetState state{target};
  // A symbolic link stays a link: the file it points to is the one replaced.
  struct stat link_status {};
  if (lstat(target.c_str(), &link_status) == 0 &&
      S_ISLNK(link_status.st_mode)) {
    if (char* resolved = realpath(target.c_str(), nullptr)) {
      state.path = resolved;
      std::free(resolved);
    }
  }
  if (stat(state.path.c_str(), &state.status) != 0) return state;
  state.exists = true;
  state.regular = S_ISREG(state.status.st_mode);
  // The effective ids decide, as they would for an ordinary open.
  state.writable =
      faccessat(AT_FDCWD, state.path.c_str(), W_OK, AT_EACCESS) == 0;
  return state;
}

// The replacement takes the old file's owner and permission bits, so that a
// private file stays private. Only root, or the owner for a group of its own,
// may hand the file over, so a failed change of owner leaves the caller's; a
// failed change of mode could expose the contents, and fails the replacement.
bool take_over_permissions(std::FILE* file, const TargetState& old_file) {
  const int descriptor = fileno(file);
  if (fchown(descriptor, old_file.status.st_uid, old_file.status.st_gid) !=
      0) {
    // The caller stays the owner, as with any file it creates.
  }
  return fchmod(descriptor, old_file.status.st_mode & 0777) == 0;
}
#endif

std::FILE* create_new_standard(void*, const NativePath& name,
                               const TargetState& replaced, bool* name_taken) {
  int error = 0;
  std::FILE* file = open_exclusive(name, &error);
  *name_taken = error == EEXIST;
  if (file != nullptr && replaced.exists &&
      !take_over_permissions(file, replaced)) {
    std::fclose(file);
    remove_file(name);
    return nullptr;
  }
  return file;
}

bool write_standard(void*, std::FILE* file, const void* bytes,
                    std::size_t count) {
  return std::fwrite(bytes, 1, count, file) == count;
}

bool close_standard(void*, std::FILE* file) {
  const bool flushed = std::fflush(file) == 0 && sync_to_disk(file);
  const bool closed = std::fclose(file) == 0;
  return flushed && closed;
}

// A well-mixed 64-bit value (splitmix64's finaliser), so that nearby inputs
// give unrelated names.
uint64_t mix(uint64_t value) {
  value += 0x9E3779B97F4A7C15u;
  value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9u;
  value = (value ^ (value >> 27)) * 0x94D049BB133111EBu;
  return value ^ (value >> 31);
}

// Exclusive creation makes a taken name harmless, so a handful of attempts
// with fresh names is enough; more would only mask a folder that refuses
// every name.
constexpr int kNameAttempts = 16;

std::FILE* open_in_place_standard(void*, const NativePath& name) {
  return open_in_place(name);
}

}  // namespace

FileOutput standard_file_output() {
  return {&create_new_standard, &open_in_place_standard, &write_standard,
          &close_standard, nullptr};
}

NativePath temporary_name_beside(const NativePath& target, uint64_t token) {
  std::size_t folder_length = target.size();
  while (folder_length > 0 && !is_separator(target[folder_length - 1])) {
    --folder_length;
  }
  NativePath name = target.substr(0, folder_length);
  name += kTemporaryStem;
  for (int shift = 60; shift >= 0; shift -= 4) {
    name += kHexDigits[(token >> shift) & 0xFu];
  }
  name += kTemporaryExtension;
  return name;
}

ReplacementFile::ReplacementFile(const NativePath& target,
                                 const FileOutput& output)
    : output_(output) {
  const TargetState state = inspect_target(target);
  target_ = state.path;
  // What an ordinary open for writing would refuse is refused here too.
  if (state.exists && !state.writable) return;
  if (state.exists && !state.regular) {
    // A device, a pipe or a socket cannot be renamed over without taking
    // its place; it has no contents to keep whole either, so it is written
    // as it stands.
    in_place_ = true;
    file_ = output_.open_in_place(output_.context, target_);
    return;
  }
  // No state may outlive a call, so the names come from the clock and this
  // object's address rather than from a counter or the rand() generator,
  // whose sequence belongs to the host.
  const uint64_t seed =
      static_cast<uint64_t>(
          std::chrono::steady_clock::now().time_since_epoch().count()) ^
      static_cast<uint64_t>(reinterpret_cast<std::uintptr_t>(this));
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    temporary_ = temporary_name_beside(
        target_, mix(seed + static_cast<uint64_t>(attempt)));
    bool name_taken = false;
    file_ = output_.create_new(output_.context, temporary_, state,
                               &name_taken);
    if (file_ != nullptr || !name_taken) return;
  }
}

ReplacementFile::~ReplacementFile() {
  if (file_ != nullptr) abandon();
}

bool ReplacementFile::write(const void* bytes, std::size_t count) {
  if (file_ == nullptr || failed_) return false;
  failed_ = !output_.write(output_.context, file_, bytes, count);
  return !failed_;
}

bool ReplacementFile::commit() {
  if (file_ == nullptr) return false;
  if (failed_) {
    abandon();
    return false;
  }
  std::FILE* file = file_;
  file_ = nullptr;
  if (in_place_) return output_.close(output_.context, file);
  if (!output_.close(output_.context, file) ||
      !move_over(temporary_, target_)) {
    remove_file(temporary_);
    return false;
  }
  return true;
}

void ReplacementFile::abandon() {
  output_.close(output_.context, file_);
  file_ = nullptr;
  if (!in_place_) remove_file(temporary_);
}

}  // namespace kvo
