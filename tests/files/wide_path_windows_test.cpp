// The Windows counterparts of the path conversion tests: the wide path
// reaches the file functions as UTF-16, surrogate pairs and all, in the
// extended form that lifts the limit of MAX_PATH (260) characters.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "files/wide_path.h"
#include "kvoDither.h"
#include "support/scratch_folder.h"

namespace kvo {
namespace {

namespace fs = std::filesystem;

struct Conversion {
  std::wstring wide;
  std::wstring native;
};

TEST(NativePath, SpellsTheFullPathInTheExtendedForm) {
  const Conversion cases[] = {
      {L"C:\\a\\b.bmp", L"\\\\?\\C:\\a\\b.bmp"},
      {L"C:/a/./c/../b.bmp", L"\\\\?\\C:\\a\\b.bmp"},
      {L"C:\\a\\caf\u00E9-\U0001F600.bmp",
       L"\\\\?\\C:\\a\\caf\u00E9-\U0001F600.bmp"},
      {L"\\\\server\\share\\b.bmp", L"\\\\?\\UNC\\server\\share\\b.bmp"},
      {L"\\\\?\\C:\\a\\..\\b.bmp", L"\\\\?\\C:\\a\\..\\b.bmp"},
      {L"\\\\.\\pipe\\p", L"\\\\.\\pipe\\p"},
  };
  for (const Conversion& c : cases) {
    const auto native = native_path(c.wide.c_str());
    ASSERT_TRUE(native);
    EXPECT_EQ(native->view(), c.native) << fs::path(c.wide).string();
  }
  const auto relative = native_path(L"b.bmp");
  ASSERT_TRUE(relative);
  EXPECT_EQ(relative->view(),
            L"\\\\?\\" + (fs::current_path() / L"b.bmp").wstring());
}

// Without a conversion there is nothing to refuse in a lone surrogate: it
// is a valid unit of a Windows file name.
TEST(NativePath, KeepsEveryCodeUnitAndRefusesOnlyTheEmptyPath) {
  const wchar_t lone[] = {L'C', L':', L'\\', 0xD800, L'b', 0};
  const auto native = native_path(lone);
  ASSERT_TRUE(native);
  EXPECT_EQ(native->view(), L"\\\\?\\" + std::wstring(lone));
  EXPECT_FALSE(native_path(L""));
}

const uint8_t kIndices[8] = {1, 0, 0, 0, 0, 1, 0, 0};
const uint8_t kPalette[8] = {};

TEST(VRAMSaveFileBMPW, WritesUnderTheUtf16Name) {
  test::ScratchFolder folder;
  const std::wstring path = folder.wide("") + L"caf\u00E9-\U0001F600.bmp";
  ASSERT_EQ(VRAMSaveFileBMPW(path.c_str(), kIndices, 2, 2, 1, kPalette), 1);
  ASSERT_EQ(std::distance(fs::directory_iterator(folder.path()),
                          fs::directory_iterator()),
            1);
  const fs::path written = fs::directory_iterator(folder.path())->path();
  EXPECT_EQ(written.filename().wstring(), L"caf\u00E9-\U0001F600.bmp");
  EXPECT_EQ(test::read_file(written).size(), 70u);
}

// The names in `folder`, through the file functions themselves, which take
// the extended form as it is.
std::vector<std::wstring> names_in(const fs::path& folder) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW found;
  const HANDLE search =
      FindFirstFileW((folder.wstring() + L"\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    const std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") names.push_back(name);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return names;
}

TEST(VRAMSaveFileBMPW, WritesAndReplacesUnderAPathOfMoreThan260Characters) {
  test::ScratchFolder folder;
  const fs::path deep = folder.path() / std::wstring(120, L'd') /
                        std::wstring(120, L'e') / std::wstring(40, L'f');
  // The test's own file functions need the extended form for so long a path.
  const fs::path extended = L"\\\\?\\" + deep.wstring();
  fs::create_directories(extended);
  const std::wstring path = (deep / L"picture.bmp").wstring();
  ASSERT_GT(path.size(), 260u);
  ASSERT_EQ(VRAMSaveFileBMPW(path.c_str(), kIndices, 2, 2, 1, kPalette), 1);
  test::write_file(extended / L"picture.bmp", std::vector<uint8_t>(5000, 0xCC));
  ASSERT_EQ(VRAMSaveFileBMPW(path.c_str(), kIndices, 2, 2, 1, kPalette), 1);
  const std::vector<uint8_t> file = test::read_file(extended / L"picture.bmp");
  ASSERT_EQ(file.size(), 70u);
  EXPECT_EQ(file[62], 0x80);
  EXPECT_EQ(file[66], 0x40);
  EXPECT_EQ(names_in(extended), std::vector<std::wstring>{L"picture.bmp"});
}

}  // namespace
}  // namespace kvo
