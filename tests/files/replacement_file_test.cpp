#include "files/replacement_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "files/failing_file_output.h"
#include "kvoDither.h"
#include "palette/bmp_writer.h"
#include "palette/dib_pictures.h"
#include "support/failing_memory.h"
#include "support/scratch_folder.h"

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/unprivileged_run.h"
#endif

namespace kvo {
namespace {

using test::Dib8;
using test::FailingFileOutput;
using test::ScratchFolder;

// A small picture and the exact file it makes.
struct SmallPicture {
  Dib8 indices{2, 2, 0};
  std::vector<uint8_t> palette = {1, 2, 3, 4, 5, 6, 7, 8};

  SmallPicture() {
    indices.set(0, 0, 1);
    indices.set(1, 1, 1);
  }
  int32_t save(const std::wstring& path, const FileOutput& output,
               const WorkingMemory& memory = heap_working_memory()) const {
    return save_bmp(path.c_str(), indices.bytes.data(), 2, 2, 1,
                    palette.data(), memory, output);
  }
};

// What an earlier file holds before a call.
const std::vector<uint8_t>& old_content() {
  static const std::vector<uint8_t> content(5000, 0xCC);
  return content;
}
constexpr char kName[] = "picture.bmp";

TEST(VRAMSaveFileBMPW, ReplacesAnExistingFileCompletely) {
  ScratchFolder folder;
  test::write_file(folder.path() / kName, old_content());
  const SmallPicture picture;
  ASSERT_EQ(picture.save(folder.wide(kName), standard_file_output()), 1);
  const std::vector<uint8_t> file = test::read_file(folder.path() / kName);
  ASSERT_EQ(file.size(), 70u);
  EXPECT_EQ(file[62], 0x80);
  EXPECT_EQ(file[66], 0x40);
  EXPECT_EQ(folder.entries(), std::vector<std::string>{kName});
}

TEST(VRAMSaveFileBMPW, APathInAMissingFolderCreatesNothing) {
  ScratchFolder folder;
  const SmallPicture picture;
  EXPECT_EQ(picture.save(folder.wide("missing/picture.bmp"),
                         standard_file_output()),
            0);
  EXPECT_TRUE(folder.entries().empty());
}

// A folder cannot be replaced by a file: the rename fails, and the
// temporary file must not stay behind.
TEST(VRAMSaveFileBMPW, AFolderAtThePathStaysAndNoTemporaryRemains) {
  ScratchFolder folder;
  std::filesystem::create_directory(folder.path() / kName);
  test::write_file(folder.path() / kName / "inside", old_content());
  const SmallPicture picture;
  EXPECT_EQ(picture.save(folder.wide(kName), standard_file_output()), 0);
  EXPECT_EQ(folder.entries(), std::vector<std::string>{kName});
  EXPECT_EQ(test::read_file(folder.path() / kName / "inside"), old_content());
}

TEST(VRAMSaveFileBMPW, FailedPackedBufferAllocationCreatesNothing) {
  ScratchFolder folder;
  const SmallPicture picture;
  test::FailingMemory memory(1);
  EXPECT_EQ(picture.save(folder.wide(kName), standard_file_output(),
                         memory.memory()),
            0);
  EXPECT_EQ(memory.allocations(), 1);
  EXPECT_TRUE(folder.entries().empty());
}

// Each of the four writes, and the close, failing in turn: the result is 0,
// an old file keeps its content, and no temporary file is left.
class FailedOutput : public testing::TestWithParam<int> {
 protected:
  FailingFileOutput failing() const {
    return GetParam() == 0 ? FailingFileOutput::at_close()
                           : FailingFileOutput::at_write(GetParam());
  }
};

TEST_P(FailedOutput, KeepsTheOldFile) {
  ScratchFolder folder;
  test::write_file(folder.path() / kName, old_content());
  FailingFileOutput output = failing();
  EXPECT_EQ(SmallPicture().save(folder.wide(kName), output.output()), 0);
  EXPECT_EQ(output.writes(), GetParam() == 0 ? 4 : GetParam());
  EXPECT_EQ(test::read_file(folder.path() / kName), old_content());
  EXPECT_EQ(folder.entries(), std::vector<std::string>{kName});
}

TEST_P(FailedOutput, CreatesNothingWithoutAnOldFile) {
  ScratchFolder folder;
  FailingFileOutput output = failing();
  EXPECT_EQ(SmallPicture().save(folder.wide(kName), output.output()), 0);
  EXPECT_TRUE(folder.entries().empty());
}

INSTANTIATE_TEST_SUITE_P(WriteOrClose, FailedOutput,
                         testing::Values(1, 2, 3, 4, 0),
                         [](const auto& param_info) {
                           return param_info.param == 0
                                      ? std::string("Close")
                                      : "Write" + std::to_string(
                                                      param_info.param);
                         });

// A device that is always full, behind the real write and close: a small
// file fails when the close flushes it, a large one already in its write.
TEST(VRAMSaveFileBMPW, AFullDeviceGivesZeroAndKeepsTheOldFile) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  FileOutput full = standard_file_output();
  full.create_new = [](void*, const PathChar*, const TargetState&, bool*) {
    return std::fopen("/dev/full", "wb");
  };
  ScratchFolder folder;
  test::write_file(folder.path() / kName, old_content());
  EXPECT_EQ(SmallPicture().save(folder.wide(kName), full), 0);

  const Dib8 large(512, 512, 3);
  const std::vector<uint8_t> palette(1024, 0);
  EXPECT_EQ(save_bmp(folder.wide(kName).c_str(), large.bytes.data(),
                     512, 512, 8, palette.data(), heap_working_memory(), full),
            0);
  EXPECT_EQ(test::read_file(folder.path() / kName), old_content());
  EXPECT_EQ(folder.entries(), std::vector<std::string>{kName});
}

// A file already under a name is never opened: the standard creation
// reports the name as taken and the file keeps its content.
TEST(ReplacementFile, CreationNeverOpensAnExistingFile) {
  ScratchFolder folder;
  test::write_file(folder.path() / "taken", old_content());
  const FileOutput output = standard_file_output();
  bool name_taken = false;
  const auto taken = (folder.path() / "taken").native();
  EXPECT_EQ(output.create_new(output.context, taken.c_str(), TargetState{},
                              &name_taken),
            nullptr);
  EXPECT_TRUE(name_taken);
  EXPECT_EQ(test::read_file(folder.path() / "taken"), old_content());
}

// Creation that finds `taken` names in use before it succeeds.
struct TakenNames {
  int taken;
  int attempts = 0;
  FileOutput output() {
    FileOutput out = standard_file_output();
    out.context = this;
    out.create_new = [](void* context, const PathChar* name,
                        const TargetState& replaced,
                        bool* name_taken) -> std::FILE* {
      auto* self = static_cast<TakenNames*>(context);
      if (++self->attempts <= self->taken) {
        *name_taken = true;
        return nullptr;
      }
      return standard_file_output().create_new(nullptr, name, replaced,
                                               name_taken);
    };
    return out;
  }
};

TEST(ReplacementFile, TriesFreshNamesWhileTheyAreTaken) {
  ScratchFolder folder;
  TakenNames names{3};
  EXPECT_EQ(SmallPicture().save(folder.wide(kName), names.output()), 1);
  EXPECT_EQ(names.attempts, 4);
  EXPECT_EQ(test::read_file(folder.path() / kName).size(), 70u);
  EXPECT_EQ(folder.entries(), std::vector<std::string>{kName});
}

TEST(ReplacementFile, GivesUpWhenEveryNameIsTaken) {
  ScratchFolder folder;
  TakenNames names{1000};
  EXPECT_EQ(SmallPicture().save(folder.wide(kName), names.output()), 0);
  EXPECT_EQ(names.attempts, 16);
  EXPECT_TRUE(folder.entries().empty());
}

TEST(ReplacementFile, AbandonedFileIsRemoved) {
  ScratchFolder folder;
  {
    const auto target =
        NativePath::concatenate({(folder.path() / "target").native()});
    ASSERT_TRUE(target);
    ReplacementFile file(*target, standard_file_output());
    ASSERT_TRUE(file.is_open());
    ASSERT_TRUE(file.write("abc", 3));
    EXPECT_EQ(folder.entries().size(), 1u);
  }
  EXPECT_TRUE(folder.entries().empty());
}

#if !defined(_WIN32)
struct NameCase {
  std::string target;
  std::string expected;
};

TEST(ReplacementFile, TemporaryNameLiesInTheTargetsFolder) {
  const NameCase cases[] = {
      {"a/b/c.bmp", "a/b/.kvoDither-0123456789abcdef.tmp"},
      {"c.bmp", ".kvoDither-0123456789abcdef.tmp"},
      {"/c.bmp", "/.kvoDither-0123456789abcdef.tmp"},
      {"a/", "a/.kvoDither-0123456789abcdef.tmp"},
  };
  for (const NameCase& c : cases) {
    const std::optional<NativePath> name =
        temporary_name_beside(c.target, 0x0123456789ABCDEFu);
    ASSERT_TRUE(name);
    EXPECT_EQ(name->view(), c.expected) << c.target;
  }
}
#endif

#if !defined(_WIN32)

namespace fs = std::filesystem;

// The file the small picture makes, saved under a fresh name.
std::vector<uint8_t> small_picture_file() {
  ScratchFolder folder;
  EXPECT_EQ(SmallPicture().save(folder.wide(kName), standard_file_output()), 1);
  return test::read_file(folder.path() / kName);
}

fs::perms permissions_of(const fs::path& path) {
  return fs::status(path).permissions();
}

// A private picture stays private when it is replaced: the new file takes
// the old one's permission bits rather than those of a new file.
TEST(VRAMSaveFileBMPW, TheReplacedFileKeepsItsPermissions) {
  for (const fs::perms mode :
       {fs::perms::owner_read | fs::perms::owner_write,
        fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read,
        fs::perms::owner_all | fs::perms::others_read}) {
    ScratchFolder folder;
    test::write_file(folder.path() / kName, old_content());
    fs::permissions(folder.path() / kName, mode);
    ASSERT_EQ(SmallPicture().save(folder.wide(kName), standard_file_output()),
              1);
    EXPECT_EQ(permissions_of(folder.path() / kName), mode);
    EXPECT_EQ(test::read_file(folder.path() / kName), small_picture_file());
    EXPECT_EQ(folder.entries(), std::vector<std::string>{kName});
  }
}

// A symbolic link keeps pointing where it did; the file it points to is the
// one replaced, in its own folder.
TEST(VRAMSaveFileBMPW, ASymbolicLinkStaysAndItsFileIsReplaced) {
  ScratchFolder folder;
  fs::create_directory(folder.path() / "real");
  test::write_file(folder.path() / "real" / kName, old_content());
  fs::create_symlink(folder.path() / "real" / kName, folder.path() / "link");
  ASSERT_EQ(SmallPicture().save(folder.wide("link"), standard_file_output()),
            1);
  EXPECT_TRUE(fs::is_symlink(folder.path() / "link"));
  EXPECT_EQ(test::read_file(folder.path() / "real" / kName),
            small_picture_file());
  EXPECT_EQ(folder.entries(), (std::vector<std::string>{"link", "real"}));
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.path() / "real"),
                          fs::directory_iterator()),
            1);
}

// Every name under `folder`, folders included, relative to it and sorted.
std::vector<std::string> tree_of(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    names.push_back(entry.path().lexically_relative(folder).string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Links are written through as an ordinary open would: the file at the end
// of the chain is replaced, or created when the chain dangles, and the links
// stay as they were. "@" in a link's text stands for the scratch folder.
struct LinkCase {
  const char* label;
  std::vector<std::string> folders;
  std::vector<std::pair<std::string, std::string>> links;  // name, text
  std::string target;   // the name passed to the export
  std::string written;  // the file that receives the picture; "" for none
};

class LinkedTarget : public testing::TestWithParam<LinkCase> {};

TEST_P(LinkedTarget, IsWrittenThroughOrNotAtAll) {
  const LinkCase& c = GetParam();
  ScratchFolder folder;
  for (const std::string& name : c.folders) {
    fs::create_directories(folder.path() / name);
  }
  for (const auto& [name, text] : c.links) {
    std::string resolved = text;
    if (resolved.front() == '@')
      resolved = folder.path().string() + text.substr(1);
    fs::create_symlink(resolved, folder.path() / name);
  }
  const std::vector<std::string> before = tree_of(folder.path());
  EXPECT_EQ(SmallPicture().save(folder.wide(c.target), standard_file_output()),
            c.written.empty() ? 0 : 1);
  std::vector<std::string> expected = before;
  if (!c.written.empty()) {
    EXPECT_EQ(test::read_file(folder.path() / c.written), small_picture_file());
    expected.push_back(c.written);
    std::sort(expected.begin(), expected.end());
  }
  // Nothing else appeared: no temporary file, no replaced link.
  EXPECT_EQ(tree_of(folder.path()), expected);
  for (const auto& [name, text] : c.links) {
    EXPECT_TRUE(fs::is_symlink(folder.path() / name)) << name;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Links, LinkedTarget,
    testing::Values(LinkCase{"DanglingRelative",
                             {"real"},
                             {{"link", "real/new.bmp"}},
                             "link",
                             "real/new.bmp"},
                    LinkCase{"DanglingAbsolute",
                             {"real"},
                             {{"link", "@/real/new.bmp"}},
                             "link",
                             "real/new.bmp"},
                    LinkCase{"ReadFromTheLinksOwnFolder",
                             {"real", "sub"},
                             {{"sub/link", "../real/new.bmp"}},
                             "sub/link",
                             "real/new.bmp"},
                    LinkCase{"Chain",
                             {"real"},
                             {{"first", "second"}, {"second", "real/new.bmp"}},
                             "first",
                             "real/new.bmp"},
                    LinkCase{"IntoAMissingFolder",
                             {},
                             {{"link", "missing/new.bmp"}},
                             "link",
                             ""},
                    LinkCase{"Loop",
                             {},
                             {{"first", "second"}, {"second", "first"}},
                             "first",
                             ""}),
    [](const auto& param_info) { return std::string(param_info.param.label); });

// Opening a pipe for writing waits for a reader; the call must not. If it
// hangs, a reader opened here lets it go, so the test fails instead of
// hanging too.
TEST(VRAMSaveFileBMPW, APipeThatNobodyReadsGivesZeroAtOnce) {
  ScratchFolder folder;
  const fs::path pipe = folder.path() / kName;
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  std::future<int32_t> result = std::async(std::launch::async, [&] {
    return SmallPicture().save(folder.wide(kName), standard_file_output());
  });
  if (result.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    ADD_FAILURE() << "the call waits for a reader";
    const int reader = open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
    result.wait();
    close(reader);
  }
  EXPECT_EQ(result.get(), 0);
  EXPECT_TRUE(fs::is_fifo(pipe));
  EXPECT_EQ(folder.entries(), std::vector<std::string>{kName});
}

// A pipe cannot be renamed over without taking its place; it is written as
// it stands and stays a pipe.
TEST(VRAMSaveFileBMPW, APipeIsWrittenInPlace) {
  ScratchFolder folder;
  const fs::path pipe = folder.path() / kName;
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  // A reader that does not wait lets the writer open the pipe at once; the
  // 70 bytes fit the pipe's buffer.
  const int reader = open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  EXPECT_EQ(SmallPicture().save(folder.wide(kName), standard_file_output()), 1);
  std::vector<uint8_t> received(256);
  const ssize_t count = read(reader, received.data(), received.size());
  close(reader);
  ASSERT_GE(count, 0);
  received.resize(static_cast<size_t>(count));
  EXPECT_EQ(received, small_picture_file());
  EXPECT_TRUE(fs::is_fifo(pipe));
  EXPECT_EQ(folder.entries(), std::vector<std::string>{kName});
}

// What an ordinary open for writing refuses is refused here too, and leaves
// everything as it was. Root may write anything, so these run as a user
// without privileges (in a child process when the tests run as root).
struct RefusedCase {
  const char* label;
  const char* name;  // the file to write, under the scratch folder
  bool old_file;     // whether a file stands there before the call
  fs::perms file_mode;
  fs::perms folder_mode;  // of the folder "in", which holds the file
};

class RefusedForTheCaller : public testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedForTheCaller, LeavesEverythingAsItWas) {
  const RefusedCase c = GetParam();
  const test::UnprivilegedRun run = test::run_unprivileged(
      [&c](const fs::path& scratch, test::Findings& findings) {
        const fs::path folder = scratch / "in";
        fs::create_directory(folder);
        if (c.old_file) {
          test::write_file(folder / c.name, old_content());
          fs::permissions(folder / c.name, c.file_mode);
        }
        fs::permissions(folder, c.folder_mode);
        const std::string path = (folder / c.name).string();
        const int32_t result = SmallPicture().save(
            std::wstring(path.begin(), path.end()), standard_file_output());
        findings.check(result == 0, "the call gives 0");
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) {
          names.push_back(entry.path().filename().string());
        }
        findings.check(names == (c.old_file ? std::vector<std::string>{c.name}
                                            : std::vector<std::string>{}),
                       "the folder holds what it held");
        if (c.old_file) {
          findings.check(test::read_file(folder / c.name) == old_content(),
                         "the old file keeps its content");
        }
        // Give the folder back, so that it can be removed.
        fs::permissions(folder, fs::perms::owner_all);
      });
  if (!run.ran) GTEST_SKIP() << run.report;
  EXPECT_EQ(run.report, "");
}

constexpr fs::perms kReadOnly = fs::perms::owner_read;
constexpr fs::perms kReadWrite = fs::perms::owner_read | fs::perms::owner_write;
constexpr fs::perms kFolderReadOnly =
    fs::perms::owner_read | fs::perms::owner_exec;

INSTANTIATE_TEST_SUITE_P(
    Unprivileged, RefusedForTheCaller,
    testing::Values(RefusedCase{"AReadOnlyFile", "picture.bmp", true, kReadOnly,
                                fs::perms::owner_all},
                    RefusedCase{"AFileInAReadOnlyFolder", "picture.bmp", true,
                                kReadWrite, kFolderReadOnly},
                    RefusedCase{"ANewFileInAReadOnlyFolder", "picture.bmp",
                                false, kReadWrite, kFolderReadOnly}),
    [](const auto& param_info) { return std::string(param_info.param.label); });

#endif

}  // namespace
}  // namespace kvo
