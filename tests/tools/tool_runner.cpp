/*
 * Starts a program as a child process with its standard streams redirected, waits for it to end,
 * and returns its exit status and captured output in a ToolRun. run_tool only puts the tool's path
 * in front of the arguments and leaves the rest to run_program. Output goes through temporary
 * files instead of pipes, so a child that prints a lot cannot block while the parent waits. The
 * ToolTest fixture gives a test an empty folder in SetUp and deletes it in TearDown.
 */
#include "tools/tool_runner.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>

extern char** environ;

namespace kvo::tools_test {
namespace {}  // namespace

// A file that cannot be opened gives an empty string, the same answer as an empty file.
std::string read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)),
                     std::istreambuf_iterator<char>());
}

void write_bytes(const std::string& path, const std::string& bytes) {
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file, so a program started next reads all of it.
  std::ofstream(path, std::ios::binary) << bytes;
}

ToolRun run_tool(const std::vector<std::string>& arguments,
                 const std::string& input) {
  std::vector<std::string> all{KVODITHER_PATH};
  all.insert(all.end(), arguments.begin(), arguments.end());
  return run_program(all, input);
}

ToolRun run_program(const std::vector<std::string>& program,
                    const std::string& input) {
  // The process id keeps parallel test processes apart, the counter keeps successive runs inside
  // one process apart.
  static int counter = 0;
  const std::filesystem::path capture =
      std::filesystem::temp_directory_path() /
      ("kvodither-run-" + std::to_string(getpid()) + "-" +
       std::to_string(counter++));
  const std::string out_path = capture.string() + ".out";
  const std::string err_path = capture.string() + ".err";

  // posix_spawn takes an array of mutable char pointers ended by a null. The pointers lead into
  // the strings of this copy, so it must stay unchanged until the spawn.
  std::vector<std::string> all = program;
  std::vector<char*> argv;
  for (std::string& argument : all) argv.push_back(argument.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(
      &actions, 0, input.empty() ? "/dev/null" : input.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t child = 0;
  ToolRun run;
  const int spawned =
      posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    ADD_FAILURE() << "cannot start " << argv[0];
    return run;
  }
  int status = 0;
  waitpid(child, &status, 0);
  if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
  run.out = read_bytes(out_path);
  run.err = read_bytes(err_path);
  std::filesystem::remove(out_path);
  std::filesystem::remove(err_path);
  return run;
}

void ToolTest::SetUp() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "-" + info->name();
  // Parameterized tests have slashes in their names, which would make nested folders:
  // "Arguments/ZoomRefuses" with "WritesNothing/0" becomes
  // "Arguments-ZoomRefuses-WritesNothing-0".
  std::replace(name.begin(), name.end(), '/', '-');
  folder_ = std::filesystem::temp_directory_path() /
            ("kvodither-test-" + std::to_string(getpid()) + "-" + name);
  std::filesystem::remove_all(folder_);
  std::filesystem::create_directories(folder_);
}

void ToolTest::TearDown() { std::filesystem::remove_all(folder_); }

std::vector<std::string> ToolTest::files() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
    names.push_back(entry.path().filename().string());
  }
  // directory_iterator promises no order; sorting lets a test compare with a fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace kvo::tools_test
