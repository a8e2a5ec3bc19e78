#include "files/replacement_file.h"

#include <cerrno>
#include <chrono>
#include <utility>

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kvo {

namespace {

#if defined(_WIN32)
constexpr PathChar kTemporaryStem[] = L".kvoDither-";
constexpr PathChar kTemporaryExtension[] = L".tmp";
constexpr PathChar kHexDigits[] = L"0123456789abcdef";

// _O_EXCL creates the file or fails if the name exists, in one step. The
// older C runtime that MinGW links against knows no "x" in fopen modes, so
// the file is opened at the descriptor level. Sets *error to the errno value
// of a failure.
std::FILE* open_exclusive(const PathChar* name, int* error) {
  int descriptor = -1;
  *error =
      _wsopen_s(&descriptor, name, _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY,
                _SH_DENYNO, _S_IREAD | _S_IWRITE);
  if (*error != 0) return nullptr;
  std::FILE* file = _wfdopen(descriptor, L"wb");
  if (file == nullptr) {
    *error = errno;
    _close(descriptor);
  }
  return file;
}

bool sync_to_disk(std::FILE* file) { return _commit(_fileno(file)) == 0; }

bool move_over(const PathChar* from, const PathChar* to) {
  return MoveFileExW(from, to,
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

// A temporary file that cannot be removed stays behind: there is no one to
// tell, and the call fails either way.
void remove_file(const PathChar* name) { static_cast<void>(_wremove(name)); }

std::FILE* open_in_place(const PathChar* name) {
  std::FILE* file = nullptr;
  return _wfopen_s(&file, name, L"wb") == 0 ? file : nullptr;
}

}  // namespace

// A read-only file is refused here, as opening it for writing would be:
// MoveFileExW refuses to replace one on Windows itself, but not under every
// implementation of its interface. A folder is no regular file either.
std::optional<TargetState> inspect_target(const NativePath& target) {
  std::optional<NativePath> path = NativePath::concatenate({target.view()});
  if (!path) return std::nullopt;
  TargetState state;
  state.path = std::move(*path);
  const DWORD attributes = GetFileAttributesW(state.path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return state;
  state.exists = true;
  state.regular = (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  state.writable = (attributes & FILE_ATTRIBUTE_READONLY) == 0;
  return state;
}

namespace {

bool take_over_permissions(std::FILE*, const TargetState&) { return true; }

}  // namespace
#else
constexpr PathChar kTemporaryStem[] = ".kvoDither-";
constexpr PathChar kTemporaryExtension[] = ".tmp";
constexpr PathChar kHexDigits[] = "0123456789abcdef";

// "x" creates the file or fails if the name exists, in one step, and the
// new file gets the permissions that "wb" would give it. Sets *error to the
// errno value of a failure.
std::FILE* open_exclusive(const PathChar* name, int* error) {
  errno = 0;
  std::FILE* file = std::fopen(name, "wbx");
  *error = file == nullptr ? errno : 0;
  return file;
}

bool sync_to_disk(std::FILE* file) {
  // Without this a crash soon after the rename can leave an empty target on
  // file systems that write the rename before the data. A file system that
  // has no sync at all answers EINVAL, which is no failure of the write.
  return fsync(fileno(file)) == 0 || errno == EINVAL;
}

bool move_over(const PathChar* from, const PathChar* to) {
  return std::rename(from, to) == 0;
}

// A temporary file that cannot be removed stays behind: there is no one to
// tell, and the call fails either way.
void remove_file(const PathChar* name) { static_cast<void>(std::remove(name)); }

// An ordinary open for writing waits for a reader when the file is a pipe,
// which could hold the host's thread for ever; without waiting, a pipe that
// nobody reads fails at once (ENXIO). Once open, the writes block again, so
// a reader slower than the writer still receives every byte. There is no
// O_CREAT: the file was there when it was inspected, and if it has gone,
// creating it in place would skip the replacement that keeps it whole.
std::FILE* open_in_place(const PathChar* name) {
  const int descriptor =
      open(name, O_WRONLY | O_TRUNC | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (descriptor < 0) return nullptr;
  const int flags = fcntl(descriptor, F_GETFL);
  std::FILE* file = nullptr;
  if (flags >= 0 && fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) == 0) {
    file = fdopen(descriptor, "wb");
  }
  if (file == nullptr) close(descriptor);
  return file;
}

// Linux's own limit on the links one name may pass through.
constexpr int kMaxLinkHops = 40;

// The name an ordinary open would write for `target`: the target itself, or
// where its chain of symbolic links ends, each link's text read from the
// link's own folder. The end need not exist: a dangling link names the file
// to create. nullopt for a chain that loops or runs too long (an ordinary
// open fails with ELOOP), or when there is no memory for the names.
std::optional<NativePath> follow_links(const NativePath& target) {
  std::optional<NativePath> path = NativePath::concatenate({target.view()});
  for (int hop = 0; path && hop <= kMaxLinkHops; ++hop) {
    struct stat link_status {};
    if (lstat(path->c_str(), &link_status) != 0 ||
        !S_ISLNK(link_status.st_mode)) {
      return path;
    }
    // On the stack, so that reading a link allocates nothing.
    char text[PATH_MAX];
    const ssize_t length = readlink(path->c_str(), text, sizeof text);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof text) {
      return std::nullopt;
    }
    const PathView link(text, static_cast<std::size_t>(length));
    path = link.front() == '/'
               ? NativePath::concatenate({link})
               : NativePath::concatenate({folder_of(path->view()), link});
  }
  return std::nullopt;
}

}  // namespace

std::optional<TargetState> inspect_target(const NativePath& target) {
  TargetState state;
  // A device or a pipe is written through the name as given, which the
  // system resolves itself: the links /dev/stdout and /dev/fd/N name a pipe
  // by a text ("pipe:[...]") that is no path to follow.
  if (stat(target.c_str(), &state.status) == 0 &&
      !S_ISREG(state.status.st_mode)) {
    std::optional<NativePath> path = NativePath::concatenate({target.view()});
    if (!path) return std::nullopt;
    state.path = std::move(*path);
    state.exists = true;
    state.writable =
        faccessat(AT_FDCWD, state.path.c_str(), W_OK, AT_EACCESS) == 0;
    return state;
  }
  std::optional<NativePath> path = follow_links(target);
  if (!path) return std::nullopt;
  state.path = std::move(*path);
  if (stat(state.path.c_str(), &state.status) != 0) return state;
  state.exists = true;
  state.regular = S_ISREG(state.status.st_mode);
  // The effective ids decide, as they would for an ordinary open.
  state.writable =
      faccessat(AT_FDCWD, state.path.c_str(), W_OK, AT_EACCESS) == 0;
  return state;
}

namespace {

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

}  // namespace
#endif

namespace {

std::FILE* create_new_standard(void*, const PathChar* name,
                               const TargetState& replaced, bool* name_taken) {
  int error = 0;
  std::FILE* file = open_exclusive(name, &error);
  *name_taken = error == EEXIST;
  if (file != nullptr && replaced.exists &&
      !take_over_permissions(file, replaced)) {
    // Nothing was written to it: how the close goes does not matter.
    static_cast<void>(std::fclose(file));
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

std::FILE* open_in_place_standard(void*, const PathChar* name) {
  return open_in_place(name);
}

}  // namespace

FileOutput standard_file_output() {
  return {&create_new_standard, &open_in_place_standard, &write_standard,
          &close_standard, nullptr};
}

std::optional<NativePath> temporary_name_beside(PathView target,
                                                uint64_t token) {
  PathChar digits[16];
  for (int i = 0; i < 16; ++i) {
    digits[i] = kHexDigits[(token >> (60 - 4 * i)) & 0xFu];
  }
  return NativePath::concatenate({folder_of(target), kTemporaryStem,
                                  PathView(digits, 16), kTemporaryExtension});
}

ReplacementFile::ReplacementFile(const NativePath& target,
                                 const FileOutput& output)
    : output_(output) {
  std::optional<TargetState> state = inspect_target(target);
  if (!state) return;
  target_ = std::move(state->path);
  // What an ordinary open for writing would refuse is refused here too.
  if (state->exists && !state->writable) return;
  if (state->exists && !state->regular) {
    // A device, a pipe or a socket cannot be renamed over without taking
    // its place; it has no contents to keep whole either, so it is written
    // as it stands.
    in_place_ = true;
    file_ = output_.open_in_place(output_.context, target_.c_str());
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
    std::optional<NativePath> name = temporary_name_beside(
        target_.view(), mix(seed + static_cast<uint64_t>(attempt)));
    if (!name) return;
    temporary_ = std::move(*name);
    bool name_taken = false;
    file_ = output_.create_new(output_.context, temporary_.c_str(), *state,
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
      !move_over(temporary_.c_str(), target_.c_str())) {
    remove_file(temporary_.c_str());
    return false;
  }
  return true;
}

void ReplacementFile::abandon() {
  output_.close(output_.context, file_);
  file_ = nullptr;
  if (!in_place_) remove_file(temporary_.c_str());
}

}  // namespace kvo
