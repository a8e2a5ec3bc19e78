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

#include "support/replacement_scenarios.h"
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

// The table of cases every writer of files shares (links, modes, owners,
// refusals, pipes, devices), against the library's own writer; the tool's
// tests run the same table through the tool.
class ReplacementScenarios
    : public testing::TestWithParam<test::ReplacementScenario> {};

TEST_P(ReplacementScenarios, AsTheLibraryWritesThem) {
  const std::vector<uint8_t> expected = small_picture_file();
  const test::ScenarioWriter writer{
      [](const std::string& target, const fs::path&) {
        const std::wstring wide(target.begin(), target.end());
        return test::WriteOutcome{
            SmallPicture().save(wide, standard_file_output()) == 1, ""};
      },
      [&expected](const std::string& bytes) {
        return bytes == std::string(expected.begin(), expected.end());
      }};
  const test::UnprivilegedRun run = test::run_scenario(GetParam(), writer);
  if (!run.ran) GTEST_SKIP() << run.report;
  EXPECT_EQ(run.report, "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReplacementScenarios,
    testing::ValuesIn(test::replacement_scenarios()),
    [](const auto& param_info) { return std::string(param_info.param.label); });

// A device or a pipe is written through the name as given: /dev/fd/N names
// a pipe by a link whose text is no path.
TEST(VRAMSaveFileBMPW, APipeNamedByItsDescriptorIsWrittenInPlace) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  const std::string name = "/dev/fd/" + std::to_string(ends[1]);
  EXPECT_EQ(SmallPicture().save(std::wstring(name.begin(), name.end()),
                                standard_file_output()),
            1);
  close(ends[1]);
  std::vector<uint8_t> received(256);
  const ssize_t count = read(ends[0], received.data(), received.size());
  close(ends[0]);
  ASSERT_GE(count, 0);
  received.resize(static_cast<size_t>(count));
  EXPECT_EQ(received, small_picture_file());
}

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


#endif

}  // namespace
}  // namespace kvo
