// The Windows counterparts of the replacement tests that need POSIX: a file
// with the read-only attribute stands for the permission bits, and the
// temporary name is cut at the separators Windows knows.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "files/replacement_file.h"
#include "kvoDither.h"
#include "support/scratch_folder.h"

namespace kvo {
namespace {

namespace fs = std::filesystem;
using test::ScratchFolder;

const std::vector<uint8_t> kOldContent(5000, 0xCC);

struct NameCase {
  std::wstring target;
  std::wstring expected;
};

TEST(ReplacementFile, TemporaryNameLiesInTheTargetsFolder) {
  const NameCase cases[] = {
      {L"a\\b\\c.bmp", L"a\\b\\.kvoDither-0123456789abcdef.tmp"},
      {L"a/b/c.bmp", L"a/b/.kvoDither-0123456789abcdef.tmp"},
      {L"c.bmp", L".kvoDither-0123456789abcdef.tmp"},
      {L"C:c.bmp", L"C:.kvoDither-0123456789abcdef.tmp"},
      {L"C:\\c.bmp", L"C:\\.kvoDither-0123456789abcdef.tmp"},
      {L"\\\\?\\C:\\a\\c.bmp",
       L"\\\\?\\C:\\a\\.kvoDither-0123456789abcdef.tmp"},
      {L"\\\\server\\share\\c.bmp",
       L"\\\\server\\share\\.kvoDither-0123456789abcdef.tmp"},
  };
  for (const NameCase& c : cases) {
    const auto name = temporary_name_beside(c.target, 0x0123456789ABCDEFu);
    ASSERT_TRUE(name);
    EXPECT_EQ(name->view(), c.expected) << fs::path(c.target).string();
  }
}

// What an ordinary open for writing refuses is not replaced either, even
// where renaming over the file would succeed.
TEST(VRAMSaveFileBMPW, AReadOnlyFileIsNotReplaced) {
  ScratchFolder folder;
  const fs::path target = folder.path() / "picture.bmp";
  test::write_file(target, kOldContent);
  fs::permissions(
      target,
      fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
      fs::perm_options::remove);
  const uint8_t indices[8] = {1, 0, 0, 0, 0, 1, 0, 0};
  const uint8_t palette[8] = {};
  EXPECT_EQ(
      VRAMSaveFileBMPW(target.wstring().c_str(), indices, 2, 2, 1, palette), 0);
  EXPECT_EQ(test::read_file(target), kOldContent);
  EXPECT_EQ(folder.entries(), std::vector<std::string>{"picture.bmp"});
  // Windows removes no read-only file, so the folder could not go.
  fs::permissions(target, fs::perms::owner_write, fs::perm_options::add);
}

}  // namespace
}  // namespace kvo
