/*
 * Runs the tool as uid and gid 65534 when the tests run as root, and passes straight to run_tool
 * when they do not. The parent does all preparation as root: it creates the capture files, copies
 * the tool once per process and builds the argument arrays. The forked child then only redirects
 * its streams, drops its rights and executes the copy. A folder made by root should go through
 * hand_to_unprivileged_user first if the tool is to write in it.
 */
#include "tools/unprivileged_run.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kvo::tools_test {
namespace {

constexpr uid_t kNobody = 65534;

// The tool and the library copied where that user may run them: the build
// folder may lie under a home that only root may enter. The loader then
// finds the library through LD_LIBRARY_PATH.
std::filesystem::path runnable_copy() {
  static const std::filesystem::path folder = [] {
    std::string name =
        (std::filesystem::temp_directory_path() / "kvodither-nobody-XXXXXX")
            .string();
    const std::filesystem::path made = mkdtemp(name.data());
    // mkdtemp makes the folder with mode 0700, which would keep the unprivileged child out.
    std::filesystem::permissions(made, std::filesystem::perms(0755));
    std::filesystem::copy_file(KVODITHER_PATH, made / "kvodither");
    std::filesystem::copy_file(KVODITHER_LIBRARY_PATH,
                               made / KVODITHER_LIBRARY_SONAME);
    return made;
  }();
  return folder;
}

}  // namespace

void hand_to_unprivileged_user(const std::filesystem::path& folder) {
  if (geteuid() != 0) return;
  ASSERT_EQ(chown(folder.c_str(), kNobody, kNobody), 0);
  for (const auto& entry :
       std::filesystem::recursive_directory_iterator(folder)) {
    // The iterator does not yield the folder itself, hence the separate chown above. lchown
    // changes a symbolic link and not its target, so files outside the folder keep their owner.
    ASSERT_EQ(lchown(entry.path().c_str(), kNobody, kNobody), 0);
  }
}

ToolRun run_tool_unprivileged(const std::vector<std::string>& arguments) {
  if (geteuid() != 0) return run_tool(arguments);
  const std::string stem =
      (std::filesystem::temp_directory_path() / "kvodither-nobody-").string();
  std::string out_name = stem + "out-XXXXXX";
  std::string err_name = stem + "err-XXXXXX";
  // mkstemp leaves these files readable and writable by root alone. The child can still write to
  // them because it inherits descriptors opened before the drop.
  const int out = mkstemp(out_name.data());
  const int err = mkstemp(err_name.data());
  const std::filesystem::path bin = runnable_copy();
  std::vector<std::string> all{(bin / "kvodither").string()};
  all.insert(all.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& argument : all) argv.push_back(argument.data());
  argv.push_back(nullptr);
  std::string library_path = "LD_LIBRARY_PATH=" + bin.string();
  // This is the child's whole environment; nothing is passed on from the test's own.
  char* environment[] = {library_path.data(), nullptr};
  const pid_t child = fork();
  if (child == 0) {
    // Only async-signal-safe calls from here to exec.
    const int input = open("/dev/null", O_RDONLY);
    dup2(input, 0);
    dup2(out, 1);
    dup2(err, 2);
    // The order matters: once setuid has given up root, the process may no longer change its
    // groups.
    if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 ||
        setuid(kNobody) != 0) {
      _exit(125);
    }
    // execve returns only on failure. Status 126 then means the tool did not start, and 125 above
    // means the drop failed, which the parent reports. _exit skips the exit handlers and stdio
    // buffers inherited from the test process.
    execve(argv[0], argv.data(), environment);
    _exit(126);
  }
  ToolRun run;
  int status = 0;
  waitpid(child, &status, 0);
  if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
  close(out);
  close(err);
  run.out = read_bytes(out_name);
  run.err = read_bytes(err_name);
  unlink(out_name.c_str());
  unlink(err_name.c_str());
  EXPECT_NE(run.status, 125) << "could not drop to an unprivileged user";
  return run;
}

}  // namespace kvo::tools_test
