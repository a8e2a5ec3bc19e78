#pragma once

// Runs a test scenario as a user who may not override file permissions, so
// that a read-only file or a folder the caller may not write means what it
// means for most users. Root may write anything, and CI runs as root: there
// the scenario runs in a child process that drops to the unprivileged user
// "nobody" (65534 where the system has no such name), in a scratch folder
// that user owns. Elsewhere it runs in this process.
//
//   const test::UnprivilegedRun run = test::run_unprivileged(
//       [](const std::filesystem::path& folder, test::Findings& findings) {
//         ...
//         findings.check(result == 0, "the call refused");
//       });
//   if (!run.ran) GTEST_SKIP() << run.report;
//   EXPECT_EQ(run.report, "");
//
// The child's own GoogleTest assertions would be lost with it, so a scenario
// reports through its Findings; they reach the parent through a pipe, and
// the child's exit status says whether any check failed.

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <exception>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <system_error>

namespace kvo::test {

// What a scenario found: a line for each check that failed.
class Findings {
 public:
  void check(bool holds, const std::string& what) {
    if (!holds) report_ += "not so: " + what + "\n";
  }
  const std::string& report() const { return report_; }

 private:
  std::string report_;
};

using UnprivilegedScenario =
    std::function<void(const std::filesystem::path& folder, Findings&)>;

struct UnprivilegedRun {
  bool ran = false;    // false: the user could not be changed (see report)
  std::string report;  // empty when every check held
};

namespace unprivileged_detail {

// Exit statuses of the child beyond 0 (every check held).
constexpr int kChecksFailed = 1;
constexpr int kCouldNotDrop = 2;

inline std::filesystem::path fresh_folder() {
  std::random_device entropy;
  std::filesystem::path path =
      std::filesystem::temp_directory_path() /
      ("kvo-unprivileged-" + std::to_string(entropy()) + "-" +
       std::to_string(entropy()));
  std::filesystem::create_directory(path);
  return path;
}

inline void remove_folder(const std::filesystem::path& folder) {
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

inline std::string run_caught(const UnprivilegedScenario& scenario,
                              const std::filesystem::path& folder) {
  Findings findings;
  try {
    scenario(folder, findings);
  } catch (const std::exception& error) {
    findings.check(false, std::string("no exception: ") + error.what());
  }
  return findings.report();
}

inline void write_all(int descriptor, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t count =
        write(descriptor, text.data() + done, text.size() - done);
    if (count <= 0) return;
    done += static_cast<std::size_t>(count);
  }
}

inline std::string read_all(int descriptor) {
  std::string text;
  char buffer[512];
  ssize_t count = 0;
  while ((count = read(descriptor, buffer, sizeof buffer)) > 0) {
    text.append(buffer, static_cast<std::size_t>(count));
  }
  return text;
}

// The child: give up root for good, then run the scenario. Never returns.
[[noreturn]] inline void run_as(uid_t uid, gid_t gid,
                                const UnprivilegedScenario& scenario,
                                const std::filesystem::path& folder,
                                int report_pipe) {
  if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0 ||
      geteuid() != uid || access(folder.c_str(), W_OK | X_OK) != 0) {
    write_all(report_pipe, "could not become uid " + std::to_string(uid) +
                               " with a folder of its own under " +
                               folder.parent_path().string());
    _exit(kCouldNotDrop);
  }
  const std::string report = run_caught(scenario, folder);
  write_all(report_pipe, report);
  // _exit: the parent's atexit handlers and buffered output are not ours.
  _exit(report.empty() ? 0 : kChecksFailed);
}

}  // namespace unprivileged_detail

inline UnprivilegedRun run_unprivileged(const UnprivilegedScenario& scenario) {
  namespace detail = unprivileged_detail;
  const std::filesystem::path folder = detail::fresh_folder();
  UnprivilegedRun run;
  if (geteuid() != 0) {
    run.ran = true;
    run.report = detail::run_caught(scenario, folder);
    detail::remove_folder(folder);
    return run;
  }
  uid_t uid = 65534;
  gid_t gid = 65534;
  if (const passwd* nobody = getpwnam("nobody")) {
    uid = nobody->pw_uid;
    gid = nobody->pw_gid;
  }
  int report_pipe[2];
  if (chown(folder.c_str(), uid, gid) != 0 ||
      chmod(folder.c_str(), 0700) != 0 || pipe(report_pipe) != 0) {
    detail::remove_folder(folder);
    run.report = "could not prepare a folder for uid " + std::to_string(uid);
    return run;
  }
  const pid_t child = fork();
  if (child == 0) {
    close(report_pipe[0]);
    detail::run_as(uid, gid, scenario, folder, report_pipe[1]);
  }
  close(report_pipe[1]);
  const std::string report = detail::read_all(report_pipe[0]);
  close(report_pipe[0]);
  int status = 0;
  const bool waited = child > 0 && waitpid(child, &status, 0) == child;
  detail::remove_folder(folder);
  if (!waited || !WIFEXITED(status)) {
    run.ran = true;
    run.report = "the unprivileged child did not exit normally\n" + report;
  } else if (WEXITSTATUS(status) == detail::kCouldNotDrop) {
    run.report = report;
  } else {
    run.ran = true;
    run.report = report;
    if (WEXITSTATUS(status) != 0 && report.empty()) {
      run.report = "the unprivileged child failed without a report";
    }
  }
  return run;
}

}  // namespace kvo::test
