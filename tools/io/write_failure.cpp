#include "io/write_failure.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>

#include "files/native_path.h"
#include "files/replacement_file.h"

namespace kvodither {
namespace {

std::string cannot_write(const std::string& why) {
  return "cannot be written: " + why;
}
std::string cannot_create(const std::string& why) {
  return "cannot be created: " + why;
}

// The effective ids decide, as for an ordinary open; 0 when allowed, else
// the errno value.
int access_error(const char* path, int mode) {
  return faccessat(AT_FDCWD, path, mode, AT_EACCESS) == 0 ? 0 : errno;
}

std::string path_error(int error) {
  switch (error) {
    case ELOOP:
      return cannot_write("its symbolic links form a loop");
    case ENAMETOOLONG:
      return cannot_create("the name is too long");
    case ENOTDIR:
      return cannot_create("a part of its path is not a folder");
    case EACCES:
      return cannot_create("a folder on its path may not be entered");
    default:
      return cannot_write(std::strerror(error));
  }
}

std::string existing_file_reason(const char* name, const struct stat& status) {
  if (S_ISDIR(status.st_mode)) return cannot_write("it is a folder");
  if (const int error = access_error(name, W_OK); error != 0) {
    if (error == EROFS) return cannot_write("the file system is read-only");
    if ((status.st_mode & 0222) == 0) return cannot_write("the file is read-only");
    return cannot_write("permission denied");
  }
  if (S_ISFIFO(status.st_mode)) {
    // A pipe with a reader opens at once; without one the open fails, and
    // says so, rather than waiting.
    const int descriptor =
        open(name, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0 && errno == ENXIO) {
      return cannot_write("it is a pipe that no process reads");
    }
    if (descriptor >= 0) close(descriptor);
    return cannot_write("the pipe's reader stopped reading");
  }
  return {};
}

// `spelled` as folder_of gives it: empty for the current folder, else
// ending in a slash.
std::string folder_reason(std::string_view spelled) {
  if (spelled.size() > 1 && spelled.back() == '/') spelled.remove_suffix(1);
  const std::string folder = spelled.empty() ? "." : std::string(spelled);
  struct stat status {};
  if (stat(folder.c_str(), &status) != 0) {
    if (errno == ENOENT) {
      return cannot_create("the folder " + folder + " does not exist");
    }
    return path_error(errno);
  }
  if (!S_ISDIR(status.st_mode)) {
    return cannot_create(folder + " is not a folder");
  }
  if (const int error = access_error(folder.c_str(), W_OK | X_OK);
      error != 0) {
    if (error == EROFS) {
      return cannot_create("the folder " + folder +
                           " is on a read-only file system");
    }
    return cannot_create("the folder " + folder + " is not writable");
  }
  struct statvfs space {};
  if (statvfs(folder.c_str(), &space) == 0) {
    // proc, sysfs and their kind have no blocks: their files are the
    // kernel's, and none can be made there.
    if (space.f_blocks == 0) {
      return cannot_create("the folder " + folder +
                           " is on a file system of the kernel's, where no "
                           "file can be made");
    }
    if (space.f_bavail == 0) return cannot_write("the disk is full");
  }
  return {};
}

}  // namespace

std::string reason_found_at(const std::string& path) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0 && errno != ENOENT) {
    return path_error(errno);
  }
  const std::optional<kvo::NativePath> name =
      kvo::NativePath::concatenate({path});
  if (!name) return cannot_write("not enough memory");
  // Where the replacement itself would write: the end of the chain of links.
  const std::optional<kvo::TargetState> target = kvo::inspect_target(*name);
  if (!target) return path_error(ELOOP);
  if (target->exists) {
    std::string reason = existing_file_reason(target->path.c_str(),
                                              target->status);
    if (!reason.empty()) return reason;
    if (!target->regular) return cannot_write("the device refused the bytes");
  }
  std::string reason = folder_reason(kvo::folder_of(target->path.view()));
  if (!reason.empty()) return reason;
  return cannot_write("the bytes could not be written in full");
}

std::string write_failure_reason(const std::string& path, int error) {
  if (error == 0) return reason_found_at(path);
  return cannot_write(std::strerror(error));
}

}  // namespace kvodither
