// How the tool treats the files it is given and the files it writes: every
// output is replaced the one way the library's BMP writer replaces one
// (mode and owner kept, a link written through, a file the user may not
// write refused, a device or pipe written in place), standard input and
// output, several inputs in one run, and the manual page.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "support/replacement_scenarios.h"
#include "tools/fixture_images.h"
#include "tools/tool_runner.h"

namespace kvo::tools_test {
namespace {

namespace fs = std::filesystem;

// The outputs that take each way of writing: a PNG encoded by the tool and
// an indexed BMP written by the library.
struct Output {
  const char* label;
  std::vector<std::string> command;  // before INPUT -o OUTPUT
  const char* magic;                 // how the file begins
};

const Output kOutputs[] = {
    {"ToolPng", {"posterize", "--format", "png"}, "\x89PNG"},
    {"LibraryBmp", {"palette", "--palette", "bw", "--format", "bmp"}, "BM"},
};

// The table of cases every writer of files shares, run through the tool for
// each kind of output, with the tool's messages.
class ReplacementTest
    : public ::testing::TestWithParam<
          std::tuple<test::ReplacementScenario, Output>> {};

TEST_P(ReplacementTest, AsTheToolWritesThem) {
  const Output& output = std::get<1>(GetParam());
  const test::ScenarioWriter writer{
      [&output](const std::string& target, const fs::path& spare) {
        const std::string input = (spare / "in.png").string();
        write_rgba_png(input, mixed_fixture(9, 7));
        std::vector<std::string> arguments = output.command;
        arguments.insert(arguments.end(), {input, "-o", target});
        const ToolRun run = run_tool(arguments);
        return test::WriteOutcome{run.status == 0, run.err};
      },
      [&output](const std::string& bytes) {
        return bytes.starts_with(output.magic);
      },
      true};
  const test::UnprivilegedRun run =
      test::run_scenario(std::get<0>(GetParam()), writer);
  if (!run.ran) GTEST_SKIP() << run.report;
  EXPECT_EQ(run.report, "");
}

std::vector<test::ReplacementScenario> tool_scenarios() {
  std::vector<test::ReplacementScenario> cases;
  for (const test::ReplacementScenario& c : test::replacement_scenarios()) {
    if (c.for_the_tool) cases.push_back(c);
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReplacementTest,
    ::testing::Combine(::testing::ValuesIn(tool_scenarios()),
                       ::testing::ValuesIn(kOutputs)),
    [](const auto& param_info) {
      return std::string(std::get<0>(param_info.param).label) + "_" +
             std::get<1>(param_info.param).label;
    });

// A run of the tool in the background, stopped by a signal after a while.
// `ignored` starts it with that signal ignored, as a shell starts a
// background job with SIGINT; the tool must leave it so. Returns the status
// waitpid gives.
int interrupted_run(const std::vector<std::string>& arguments, int signal,
                    std::chrono::microseconds after, bool ignored) {
  std::vector<std::string> words{KVODITHER_PATH};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, signal);
  // Ignored from the start, or taken by its default action.
  if (!ignored) {
    posix_spawnattr_setsigdefault(&attributes, &signals);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  }
  struct sigaction previous {};
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  if (ignored) sigaction(signal, &ignore, &previous);
  pid_t child = -1;
  const int spawned = posix_spawn(&child, argv[0], nullptr, &attributes,
                                  argv.data(), environ);
  if (ignored) sigaction(signal, &previous, nullptr);
  posix_spawnattr_destroy(&attributes);
  if (spawned != 0) return -1;
  std::this_thread::sleep_for(after);
  kill(child, signal);
  int status = 0;
  waitpid(child, &status, 0);
  return status;
}

class InterruptTest : public ToolTest,
                      public ::testing::WithParamInterface<Output> {};

// Signals at moments spread from a third of a run to past its end, where
// the file is written: each run either ends by the signal or completes, and none leaves
// anything beside the target, which is always whole. The moments are spread
// by chance too, so a run that hits the write is likely, not certain; the
// parts' tests hold the mechanism itself to a signal raised mid-write.
TEST_P(InterruptTest, LeavesNoTemporaryFile) {
  write_rgba_png(path("in.png"), mixed_fixture(900, 700));
  std::vector<std::string> arguments = GetParam().command;
  arguments.insert(arguments.end(), {path("in.png"), "-q", "-o", path("out")});
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(run_tool(arguments).status, 0);
  const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now() - start);
  const std::string complete = read_bytes(path("out"));
  int interrupted = 0;
  for (int k = 0; k < 16; ++k) {
    const int status = interrupted_run(arguments, SIGTERM,
                                       whole * (30 + 6 * k) / 100, false);
    ASSERT_TRUE((WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) ||
                (WIFEXITED(status) && WEXITSTATUS(status) == 0))
        << status;
    interrupted += WIFSIGNALED(status) ? 1 : 0;
    ASSERT_EQ(files(), (std::vector<std::string>{"in.png", "out"})) << k;
    ASSERT_EQ(read_bytes(path("out")), complete) << k;
  }
  EXPECT_GT(interrupted, 0);
}

TEST_P(InterruptTest, AnIgnoredInterruptStaysIgnored) {
  write_rgba_png(path("in.png"), mixed_fixture(600, 400));
  std::vector<std::string> arguments = GetParam().command;
  arguments.insert(arguments.end(), {path("in.png"), "-q", "-o", path("out")});
  for (const int ms : {5, 20, 40, 80}) {
    const int status = interrupted_run(arguments, SIGINT,
                                       std::chrono::milliseconds(ms), true);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ms;
    EXPECT_TRUE(read_bytes(path("out")).starts_with(GetParam().magic));
  }
  EXPECT_EQ(files(), (std::vector<std::string>{"in.png", "out"}));
}

INSTANTIATE_TEST_SUITE_P(Outputs, InterruptTest, ::testing::ValuesIn(kOutputs),
                         [](const auto& param_info) {
                           return std::string(param_info.param.label);
                         });

// Batches: several inputs to a folder, worked on in parallel.
class BatchTest : public ToolTest {
 protected:
  // Six inputs of different sizes, so that the workers finish out of order.
  std::vector<std::string> inputs() {
    std::vector<std::string> names;
    for (int k = 0; k < 6; ++k) {
      const std::string name = path("in" + std::to_string(k) + ".png");
      write_rgba_png(name, mixed_fixture(40 + 90 * (k % 3), 30 + 17 * k));
      names.push_back(name);
    }
    return names;
  }

  // The folder's files and their contents.
  std::map<std::string, std::string> folder(const std::string& name) {
    std::map<std::string, std::string> contents;
    for (const auto& entry : fs::directory_iterator(path(name))) {
      contents[entry.path().filename().string()] = read_bytes(entry.path());
    }
    return contents;
  }
};

TEST_F(BatchTest, EveryOutputIsTheOneOfARunOfOneFileAtATime) {
  const std::vector<std::string> names = inputs();
  for (const std::vector<std::string>& command :
       {std::vector<std::string>{"diffuse", "--levels", "3"},
        std::vector<std::string>{"random", "--seed", "5"},
        std::vector<std::string>{"palette", "--colors", "8", "--format",
                                 "png"}}) {
    SCOPED_TRACE(command[0]);
    std::map<std::string, std::string> first;
    for (const char* jobs : {"1", "3", ""}) {
      std::vector<std::string> arguments = command;
      arguments.insert(arguments.end(), names.begin(), names.end());
      const std::string out = command[0] + "-" + jobs + "/";
      arguments.insert(arguments.end(), {"-q", "-o", path(out)});
      // No -j: the machine's cores.
      if (*jobs != '\0') arguments.insert(arguments.end(), {"-j", jobs});
      const ToolRun run = run_tool(arguments);
      ASSERT_EQ(run.status, 0) << run.err;
      const auto made = folder(out);
      EXPECT_EQ(made.size(), names.size());
      if (first.empty()) first = made;
      EXPECT_EQ(made, first) << "-j " << jobs;
    }
  }
}

TEST_F(BatchTest, AFileThatFailsIsReportedAndTheOthersAreDone) {
  std::vector<std::string> names = inputs();
  write_bytes(path("broken.png"), "not a picture");
  names.insert(names.begin() + 2, path("broken.png"));
  std::vector<std::string> arguments{"posterize"};
  arguments.insert(arguments.end(), names.begin(), names.end());
  arguments.insert(arguments.end(), {"-j", "4", "-o", path("out/")});
  const ToolRun run = run_tool(arguments);
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("broken.png: not a picture the tool reads"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(folder("out").size(), names.size() - 1);
}

// A signal in the middle of a batch ends it with every output either whole
// or not there, and no temporary file; one ignored from the start is
// ignored by every worker.
TEST_F(BatchTest, AnInterruptLeavesOnlyWholeFiles) {
  const std::vector<std::string> names = inputs();
  std::vector<std::string> arguments{"diffuse"};
  arguments.insert(arguments.end(), names.begin(), names.end());
  arguments.insert(arguments.end(), {"-q", "-j", "3", "-o", path("whole/")});
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(run_tool(arguments).status, 0);
  const auto took = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now() - start);
  const auto whole = folder("whole");
  arguments.back() = path("cut/");
  for (int k = 0; k < 8; ++k) {
    fs::remove_all(path("cut"));
    const int status =
        interrupted_run(arguments, SIGTERM, took * (20 + 10 * k) / 100, false);
    ASSERT_TRUE((WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) ||
                (WIFEXITED(status) && WEXITSTATUS(status) == 0))
        << status;
    if (!fs::exists(path("cut"))) continue;
    for (const auto& [name, bytes] : folder("cut")) {
      ASSERT_TRUE(whole.count(name)) << "left behind: " << name;
      ASSERT_EQ(bytes, whole.at(name)) << name;
    }
  }
  fs::remove_all(path("cut"));
  for (const int ms : {5, 30}) {
    const int status = interrupted_run(arguments, SIGINT,
                                       std::chrono::milliseconds(ms), true);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ms;
    EXPECT_EQ(folder("cut"), whole);
  }
}

using StreamTest = ToolTest;

TEST_F(StreamTest, ReadsStandardInputAndWritesStandardOutput) {
  write_rgba_png(path("in.png"), mixed_fixture(11, 6));
  const ToolRun run = run_tool({"diffuse", "-", "-o", "-"}, path("in.png"));
  ASSERT_EQ(run.status, 0) << run.err;
  const ToolRun again =
      run_tool({"diffuse", path("in.png"), "-o", path("a.png")});
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(run.out, read_bytes(path("a.png")));
  // --format picks the format of standard output.
  const ToolRun bmp = run_tool(
      {"posterize", "-", "--format", "bmp", "--output=-"}, path("in.png"));
  ASSERT_EQ(bmp.status, 0) << bmp.err;
  EXPECT_TRUE(bmp.out.starts_with("BM"));
  const ToolRun count = run_tool({"count", "-"}, path("a.png"));
  EXPECT_TRUE(count.out.ends_with(" colours\n")) << count.out;
}

// Standard output on a full device: whatever the tool prints there, a
// result line, a listing, help or a picture, fails the run with one message
// that names standard output and the reason, under the command's prefix.
struct FullStdoutCase {
  std::vector<std::string> arguments;  // before INPUT, if `input`
  bool input;
  const char* prefix;
};

const FullStdoutCase kFullStdoutCases[] = {
    {{"--help"}, false, "kvodither: "},
    {{"--manual"}, false, "kvodither: "},
    {{"--version"}, false, "kvodither: "},
    {{"count", "--help"}, false, "kvodither count: "},
    {{"count"}, true, "kvodither count: "},
    {{"count", "--list"}, true, "kvodither count: "},
    {{"posterize", "-o", "-"}, true, "kvodither posterize: "},
};

TEST_F(StreamTest, AFailedWriteToStandardOutputFailsTheRun) {
  write_rgba_png(path("in.png"), mixed_fixture(11, 6));
  for (const FullStdoutCase& test : kFullStdoutCases) {
    std::vector<std::string> command{
        "/bin/sh", "-c", "exec \"$0\" \"$@\" >/dev/full", KVODITHER_PATH};
    command.insert(command.end(), test.arguments.begin(), test.arguments.end());
    if (test.input) command.push_back(path("in.png"));
    const ToolRun run = run_program(command);
    SCOPED_TRACE(command.back());
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.err, std::string(test.prefix) +
                           "standard output: cannot be written: No space "
                           "left on device\n");
  }
}

TEST_F(StreamTest, SeveralInputsGoToAFolderPastOneThatFails) {
  write_rgba_png(path("a.png"), mixed_fixture(5, 4));
  write_bytes(path("b.png"), "not a picture");
  write_rgba_png(path("c.png"), mixed_fixture(6, 3));
  const ToolRun run =
      run_tool({"diffuse", path("a.png"), path("b.png"), path("c.png"),
                "-o" + path("out") + "/", "--format", "pam"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("b.png: not a picture the tool reads"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
  std::vector<std::string> made;
  for (const auto& entry : fs::directory_iterator(path("out"))) {
    made.push_back(entry.path().filename().string());
  }
  std::sort(made.begin(), made.end());
  EXPECT_EQ(made, (std::vector<std::string>{"a.pam", "c.pam"}));

  // With several inputs, each line of a result names its file.
  const ToolRun alpha =
      run_tool({"alpha", path("out/a.pam"), path("out/c.pam")});
  EXPECT_EQ(alpha.out, path("out/a.pam") + ": partly transparent pixels (2)\n" +
                           path("out/c.pam") +
                           ": partly transparent pixels (2)\n");
}

TEST_F(StreamTest, ListsTheFirstColoursAndSaysHowManyItLeftOut) {
  std::vector<uint32_t> colors;
  for (uint32_t i = 0; i < 300; ++i) colors.push_back(0xFF000000u | i * 7919);
  write_rgba_png(path("in.png"), few_colors_fixture(30, 10, colors));
  const ToolRun run = run_tool({"count", path("in.png"), "--list"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(run.out.ends_with(
      "\n# 44 more colours not listed: the picture has 300\n"))
      << run.out.substr(run.out.size() - 80);
  // The list still reads as a palette file of 256 colours.
  write_bytes(path("list.txt"), run.out);
  const ToolRun used = run_tool({"palette", path("in.png"), "--palette",
                                 path("list.txt"), "-o", path("out.bmp")});
  EXPECT_EQ(used.status, 0) << used.err;
}

TEST_F(StreamTest, ZoomTakesQuietAndShortOptionsTheirValueJoined) {
  write_rgba_png(path("in.png"), mixed_fixture(4, 3));
  const ToolRun run = run_tool(
      {"zoom", path("in.png"), "-q", "--factor=3", "-o" + path("z.png")});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(read_png(path("z.png")).width, 12);
}

using ManualTest = ToolTest;

// Turns the troff of the manual page back into the words of the help.
std::string unescape(std::string text) {
  for (const char* code : {"\\fB", "\\fR", "\\fI", "\\&"}) {
    for (size_t at; (at = text.find(code)) != std::string::npos;) {
      text.erase(at, std::string(code).size());
    }
  }
  for (size_t at; (at = text.find("\\-")) != std::string::npos;) {
    text.erase(at, 1);
  }
  return text;
}

TEST_F(ManualTest, SaysWhatTheHelpSaysAndIsInstalledAsBuilt) {
  const ToolRun manual = run_tool({"--manual"});
  ASSERT_EQ(manual.status, 0);
  EXPECT_EQ(manual.out, read_bytes(KVODITHER_MANUAL_PATH));
  EXPECT_TRUE(manual.out.starts_with(".TH KVODITHER 1"));
  const std::string page = unescape(manual.out);
  for (const char* command :
       {"posterize", "diffuse", "random", "bluenoise", "matrix", "palette",
        "palettes", "count", "zoom", "alpha", "search", "fill", "demo"}) {
    const ToolRun help = run_tool({command, "--help"});
    ASSERT_EQ(help.status, 0);
    // Every example of the help, in the manual's EXAMPLES.
    for (size_t at = help.out.find("\n  kvodither "); at != std::string::npos;
         at = help.out.find("\n  kvodither ", at + 1)) {
      const std::string example = help.out.substr(
          at + 3, help.out.find('\n', at + 1) - at - 3);
      EXPECT_NE(page.find(".TP\n" + example + "\n"), std::string::npos)
          << example;
    }
    // Every option line of the help: its name and its text.
    size_t at = help.out.find("Options:\n");
    ASSERT_NE(at, std::string::npos);
    std::istringstream lines(help.out.substr(at + 9));
    std::string line;
    while (std::getline(lines, line) && !line.empty()) {
      const size_t name = line.find("--");
      const size_t text = line.find("   ", name);
      ASSERT_NE(text, std::string::npos) << line;
      const std::string option = line.substr(name, line.find(' ', name) - name);
      const std::string words = line.substr(line.find_first_not_of(' ', text));
      EXPECT_NE(page.find(option), std::string::npos) << command << option;
      EXPECT_NE(page.find(words), std::string::npos)
          << command << ": " << words;
    }
  }
}

}  // namespace
}  // namespace kvo::tools_test
