/*
 * Replaces a file in one step: the bytes go to a temporary file beside the target, are synced, and
 * a rename then puts them in place, so a failed write leaves the old target as it was. While the
 * temporary exists, a shared path and flag let the signal handler remove it. check_output_path is
 * a separate test that the writer does not call.
 */
#include "files/atomic_file.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "tool_errors.h"

namespace kvodither {
namespace {

// The temporary file being written, for the signal handler to remove. The
// tool writes one file at a time, so one slot serves.
char g_pending_path[4096];
// Set only after the path is fully copied, so the handler never reads half a name.
std::atomic<bool> g_pending{false};

// Restoring the default action before raising again lets the process end by that signal, as its
// parent expects.
extern "C" void remove_pending_and_reraise(int signal_number) {
  if (g_pending.load()) unlink(g_pending_path);
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

void install_cleanup_handlers() {
  static const bool installed = [] {
    std::signal(SIGINT, remove_pending_and_reraise);
    std::signal(SIGTERM, remove_pending_and_reraise);
    return true;
  }();
  (void)installed;
}

// Staying in the target's folder keeps the rename within one file system. For out/a.png, process
// 42 first gets out/.a.png.kvodither-42-0.tmp.
std::string temporary_path_for(const std::filesystem::path& target) {
  static unsigned counter = 0;
  const std::filesystem::path folder = target.parent_path();
  const std::string name = "." + target.filename().string() + ".kvodither-" +
                           std::to_string(getpid()) + "-" +
                           std::to_string(counter++) + ".tmp";
  return (folder.empty() ? std::filesystem::path(name) : folder / name)
      .string();
}

std::string open_failure_reason(int error) {
  if (error == ENOENT) return "cannot be created: the folder does not exist";
  return std::string("cannot be created: ") + std::strerror(error);
}

}  // namespace

void write_file_atomically(const std::string& path,
                           std::span<const uint8_t> bytes) {
  install_cleanup_handlers();
  const std::string temporary = temporary_path_for(path);
  if (temporary.size() >= sizeof g_pending_path) {
    throw file_failure(path, "the path is too long");
  }
  const int descriptor =
      open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (descriptor < 0) throw file_failure(path, open_failure_reason(errno));
  std::memcpy(g_pending_path, temporary.c_str(), temporary.size() + 1);
  g_pending.store(true);

  int error = 0;
  size_t written = 0;
  while (written < bytes.size() && error == 0) {
    const ssize_t result =
        write(descriptor, bytes.data() + written, bytes.size() - written);
    // An interrupted write changes neither count nor error, so the loop repeats it.
    if (result < 0 && errno != EINTR) error = errno;
    if (result > 0) written += static_cast<size_t>(result);
  }
  if (error == 0 && fsync(descriptor) != 0) error = errno;
  if (close(descriptor) != 0 && error == 0) error = errno;
  if (error == 0 && std::rename(temporary.c_str(), path.c_str()) != 0) {
    error = errno;
  }
  if (error != 0) unlink(temporary.c_str());
  g_pending.store(false);
  if (error != 0) {
    throw file_failure(
        path, std::string("cannot be written: ") + std::strerror(error));
  }
}

void check_output_path(const std::string& output, const std::string& input) {
  std::error_code error;
  if (std::filesystem::is_directory(output, error)) {
    throw UsageError("output " + output + " is a folder; give a file name");
  }
  // If the output does not exist yet, the comparison yields false and the path passes.
  if (!input.empty() && std::filesystem::equivalent(output, input, error)) {
    throw UsageError("output " + output +
                     " is the input file; the tool never overwrites its "
                     "input");
  }
}

}  // namespace kvodither
