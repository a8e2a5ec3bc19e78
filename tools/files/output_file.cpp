#include "files/output_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <utility>

#include "tool_errors.h"

namespace kvodither {
namespace {

// The temporary file being written, for the signal handler to remove. The
// tool writes one file at a time, so one slot serves.
char g_pending_path[4096];
std::atomic<bool> g_pending{false};

extern "C" void remove_pending_and_reraise(int signal_number) {
  if (g_pending.load()) unlink(g_pending_path);
  // A handler has no one to tell of a failure, and neither call fails for
  // the signal it was installed for.
  (void)std::signal(signal_number, SIG_DFL);
  (void)std::raise(signal_number);
}

void install_cleanup_handlers() {
  static const bool installed = [] {
    // signal() fails only for a number that is no signal.
    (void)std::signal(SIGINT, remove_pending_and_reraise);
    (void)std::signal(SIGTERM, remove_pending_and_reraise);
    return true;
  }();
  (void)installed;
}

std::string folder_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return "";
  return path.substr(0, slash + 1);
}

// The file a chain of symbolic links ends at, whether or not it exists: a
// relative link is taken from the folder of the link. Sets errno and
// returns empty when the chain loops or a link cannot be read.
std::string follow_links(std::string path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat status {};
    if (lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) {
      return path;
    }
    char target[4096];
    const ssize_t length = readlink(path.c_str(), target, sizeof target - 1);
    if (length < 0) return "";
    if (length == static_cast<ssize_t>(sizeof target - 1)) {
      errno = ENAMETOOLONG;
      return "";
    }
    const std::string link(target, static_cast<size_t>(length));
    std::string next = link.starts_with('/') ? std::string() : folder_of(path);
    next += link;
    path = std::move(next);
  }
  errno = ELOOP;
  return "";
}

std::string temporary_name_for(const std::string& target, int attempt) {
  const size_t slash = target.rfind('/');
  const std::string name =
      slash == std::string::npos ? target : target.substr(slash + 1);
  return folder_of(target) + "." + name + ".kvodither-" +
         std::to_string(getpid()) + "-" + std::to_string(attempt) + ".tmp";
}

std::string reason(int error) {
  if (error == ENOENT) return "the folder does not exist";
  return std::strerror(error);
}

}  // namespace

OutputFile::OutputFile(const std::string& path) : path_(path) {
  if (path == "-") {
    if (isatty(STDOUT_FILENO)) {
      throw file_failure("standard output",
                         "is a terminal; redirect it to a file or a pipe");
    }
    descriptor_ = STDOUT_FILENO;
    return;
  }
  install_cleanup_handlers();
  target_ = follow_links(path);
  if (target_.empty()) fail("cannot be written", errno);
  struct stat status {};
  const bool exists = stat(target_.c_str(), &status) == 0;
  if (exists && S_ISDIR(status.st_mode)) fail("cannot be written", EISDIR);
  // The effective ids decide, as they would for an ordinary open.
  if (exists && faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0) {
    fail("cannot be written", errno);
  }
  if (exists && !S_ISREG(status.st_mode)) {
    // A device, a pipe or a socket cannot be renamed over without taking
    // its place, and has no contents to keep whole: it is written as it
    // stands. Opening without waiting makes a pipe with no reader fail at
    // once instead of hanging; the writes then wait as usual.
    descriptor_ =
        open(target_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (descriptor_ < 0) fail("cannot be written", errno);
    owned_ = true;
    const int flags = fcntl(descriptor_, F_GETFL);
    if (flags >= 0) fcntl(descriptor_, F_SETFL, flags & ~O_NONBLOCK);
    return;
  }
  for (int attempt = 0; descriptor_ < 0; ++attempt) {
    temporary_ = temporary_name_for(target_, attempt);
    if (temporary_.size() >= sizeof g_pending_path) {
      fail("cannot be created", ENAMETOOLONG);
    }
    descriptor_ = open(temporary_.c_str(),
                       O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor_ < 0 && (errno != EEXIST || attempt == 15)) {
      const int error = errno;
      temporary_.clear();
      fail("cannot be created", error);
    }
  }
  owned_ = true;
  std::memcpy(g_pending_path, temporary_.c_str(), temporary_.size() + 1);
  g_pending.store(true);
  if (exists) {
    // Only root, or the owner for a group of its own, may hand the file
    // over, so a failed change of owner leaves the user's, as with any file
    // the user creates; a failed change of mode could expose the contents.
    if (fchown(descriptor_, status.st_uid, status.st_gid) != 0) {
    }
    if (fchmod(descriptor_, status.st_mode & 07777) != 0) {
      fail("cannot be written", errno);
    }
  }
}

OutputFile::~OutputFile() { abandon(); }

void OutputFile::write(std::span<const uint8_t> bytes) {
  size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t result = ::write(descriptor_, bytes.data() + written,
                                   bytes.size() - written);
    if (result < 0 && errno == EINTR) continue;
    if (result < 0) fail("cannot be written", errno);
    written += static_cast<size_t>(result);
  }
}

void OutputFile::commit() {
  if (!owned_) {
    // Standard output stays open for whatever the tool prints after.
    if (fsync(descriptor_) != 0 && errno != EINVAL && errno != EROFS) {
    }
    descriptor_ = -1;
    return;
  }
  // Without the sync a crash soon after the rename can leave an empty file
  // on file systems that write the rename before the data; one that has no
  // sync at all answers EINVAL, which is no failure of the write.
  if (!temporary_.empty() && fsync(descriptor_) != 0 && errno != EINVAL) {
    fail("cannot be written", errno);
  }
  const int descriptor = descriptor_;
  descriptor_ = -1;
  if (close(descriptor) != 0 && errno != EINTR) fail("cannot be written", errno);
  if (temporary_.empty()) return;
  if (std::rename(temporary_.c_str(), target_.c_str()) != 0) {
    fail("cannot be written", errno);
  }
  temporary_.clear();
  g_pending.store(false);
}

void OutputFile::abandon() noexcept {
  if (owned_ && descriptor_ >= 0) close(descriptor_);
  descriptor_ = -1;
  if (!temporary_.empty()) {
    unlink(temporary_.c_str());
    temporary_.clear();
    g_pending.store(false);
  }
}

void OutputFile::fail(const std::string& what, int error) {
  abandon();
  throw file_failure(path_ == "-" ? "standard output" : path_,
                     what + ": " + reason(error));
}

void write_output_file(const std::string& path,
                       std::span<const uint8_t> bytes) {
  OutputFile file(path);
  file.write(bytes);
  file.commit();
}

}  // namespace kvodither
