// How the tool treats the files it is given and the files it writes: every
// output is replaced the one way the library's BMP writer replaces one
// (mode and owner kept, a link written through, a file the user may not
// write refused, a device or pipe written in place), standard input and
// output, several inputs in one run, and the manual page.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tools/fixture_images.h"
#include "tools/tool_runner.h"
#include "tools/unprivileged_run.h"

namespace kvo::tools_test {
namespace {

namespace fs = std::filesystem;

// The outputs that take each way of writing: a PNG encoded by the tool and
// an indexed BMP written by the library.
struct Output {
  const char* name;
  std::vector<std::string> command;  // before INPUT -o OUTPUT
};

const Output kOutputs[] = {
    {"out.png", {"posterize"}},
    {"out.bmp", {"palette", "--palette", "bw"}},
};

class ReplacementTest : public ToolTest,
                        public ::testing::WithParamInterface<Output> {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    write_rgba_png(path("in.png"), mixed_fixture(9, 7));
  }
  ToolRun write_to(const std::string& output) {
    std::vector<std::string> arguments = GetParam().command;
    arguments.insert(arguments.end(), {path("in.png"), "-o", output});
    return run_tool(arguments);
  }
  mode_t mode_of(const std::string& name) {
    struct stat status {};
    EXPECT_EQ(stat(path(name).c_str(), &status), 0);
    return status.st_mode & 07777;
  }
};

TEST_P(ReplacementTest, KeepsThePermissionsAndTheOwnerOfTheFileItReplaces) {
  const std::string name = GetParam().name;
  write_bytes(path(name), "earlier");
  ASSERT_EQ(chmod(path(name).c_str(), 0600), 0);
  const bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(chown(path(name).c_str(), 65534, 65534), 0);
  }
  const ToolRun run = write_to(path(name));
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(read_bytes(path(name)), "earlier");
  EXPECT_EQ(mode_of(name), 0600u);
  struct stat status {};
  ASSERT_EQ(stat(path(name).c_str(), &status), 0);
  if (root) {
    EXPECT_EQ(status.st_uid, 65534u);
  }
  EXPECT_EQ(files(), (std::vector<std::string>{"in.png", name}));
}

TEST_P(ReplacementTest, WritesThroughASymbolicLink) {
  const std::string name = GetParam().name;
  fs::create_directory(path("real"));
  write_bytes(path("real/target"), "earlier");
  fs::create_symlink("real/target", path(name));
  ASSERT_EQ(write_to(path(name)).status, 0);
  EXPECT_TRUE(fs::is_symlink(path(name)));
  EXPECT_NE(read_bytes(path("real/target")), "earlier");
  EXPECT_EQ(read_bytes(path(name)), read_bytes(path("real/target")));
  EXPECT_EQ(files(), (std::vector<std::string>{"in.png", name, "real"}));
}

TEST_P(ReplacementTest, ADanglingLinkMakesItsTargetOrFailsForAMissingFolder) {
  const std::string name = GetParam().name;
  fs::create_directory(path("real"));
  fs::create_symlink("real/new", path(name));
  ASSERT_EQ(write_to(path(name)).status, 0);
  EXPECT_TRUE(fs::is_symlink(path(name)));
  EXPECT_TRUE(fs::is_regular_file(path("real/new")));

  fs::create_symlink("missing/new", path("dangling" + name));
  const ToolRun run = write_to(path("dangling" + name));
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("dangling" + name +
                         ": cannot be created: the folder does not exist"),
            std::string::npos)
      << run.err;
  EXPECT_FALSE(fs::exists(path("missing")));
}

TEST_P(ReplacementTest, RefusesAFileTheUserMayNotWrite) {
  // As an unprivileged user in a folder it may write: the rename would
  // succeed, but an ordinary open would refuse the file, and so does the
  // tool.
  const std::string name = GetParam().name;
  write_bytes(path(name), "earlier");
  ASSERT_EQ(chmod(path(name).c_str(), 0444), 0);
  hand_to_unprivileged_user(folder_);
  std::vector<std::string> arguments = GetParam().command;
  arguments.insert(arguments.end(), {path("in.png"), "-o", path(name)});
  const ToolRun run = run_tool_unprivileged(arguments);
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.err.find(name + ": cannot be written: Permission denied"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(read_bytes(path(name)), "earlier");
  EXPECT_EQ(mode_of(name), 0444u);
  EXPECT_EQ(files(), (std::vector<std::string>{"in.png", name}));
}

TEST_P(ReplacementTest, WritesADeviceInPlaceAndSaysWhyItFails) {
  EXPECT_EQ(write_to("/dev/null").status, 0);
  const ToolRun full = write_to("/dev/full");
  EXPECT_EQ(full.status, 1);
  EXPECT_NE(full.err.find("/dev/full: cannot be written: No space left on "
                          "device"),
            std::string::npos)
      << full.err;
}

TEST_P(ReplacementTest, APipeWithoutAReaderFailsAtOnceAndOneWithAReaderIsFed) {
  ASSERT_EQ(mkfifo(path("pipe").c_str(), 0600), 0);
  const ToolRun lonely = write_to(path("pipe"));
  EXPECT_EQ(lonely.status, 1);
  EXPECT_NE(lonely.err.find("pipe: cannot be written: No such device or "
                            "address"),
            std::string::npos)
      << lonely.err;

  std::string received;
  std::thread reader([&] {
    const int descriptor = open(path("pipe").c_str(), O_RDONLY);
    char chunk[4096];
    ssize_t got = 0;
    while ((got = read(descriptor, chunk, sizeof chunk)) > 0) {
      received.append(chunk, size_t(got));
    }
    close(descriptor);
  });
  // The reader may not have opened its end yet: the tool then fails as
  // above and is run again.
  ToolRun fed;
  for (int attempt = 0; attempt < 100; ++attempt) {
    fed = write_to(path("pipe"));
    if (fed.status == 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  reader.join();
  EXPECT_EQ(fed.status, 0) << fed.err;
  EXPECT_TRUE(received.starts_with(
      std::string(GetParam().name).ends_with(".bmp") ? "BM" : "\x89PNG"));
  EXPECT_TRUE(fs::is_fifo(path("pipe")));
}

INSTANTIATE_TEST_SUITE_P(Outputs, ReplacementTest,
                         ::testing::ValuesIn(kOutputs), [](const auto& test) {
                           return std::string(test.param.name).ends_with(".bmp")
                                      ? "LibraryBmp"
                                      : "ToolPng";
                         });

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
        "count", "zoom", "alpha", "search", "fill", "demo"}) {
    const ToolRun help = run_tool({command, "--help"});
    ASSERT_EQ(help.status, 0);
    // Every option line of the help: its name and its text.
    size_t at = help.out.find("Options:\n");
    ASSERT_NE(at, std::string::npos);
    std::istringstream lines(help.out.substr(at + 9));
    std::string line;
    while (std::getline(lines, line)) {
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
