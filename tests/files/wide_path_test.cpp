/*
 * Checks how wide paths become UTF-8 on platforms other than Windows. Two tests call native_path
 * directly, with text it must convert and text it must refuse. The other two save a tiny picture
 * through VRAMSaveFileBMPW and look in a scratch folder for the resulting name, or for no file at
 * all.
 */
#include "files/wide_path.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kvoDither.h"
#include "support/scratch_folder.h"

namespace kvo {
namespace {

#if !defined(_WIN32)
struct Conversion {
  std::wstring wide;
  std::string utf8;
};

TEST(NativePath, SpellsCodePointsInUtf8) {
  // Several cases sit where the encoded length changes: U+07FF is the last code point of two
  // bytes, U+0800 the first of three. U+D7FF and U+E000 enclose the surrogates.
  const Conversion cases[] = {
      {L"plain.bmp", "plain.bmp"},
      {L"caf\u00E9", "caf\xC3\xA9"},
      {L"\u07FF\u0800", "\xDF\xBF\xE0\xA0\x80"},
      {L"\u20AC", "\xE2\x82\xAC"},
      {L"\uD7FF\uE000\uFFFF", "\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF"},
      {L"\U0001F600", "\xF0\x9F\x98\x80"},
      {L"\U0010FFFF", "\xF4\x8F\xBF\xBF"},
  };
  for (const Conversion& c : cases) {
    const std::optional<NativePath> path = native_path(c.wide.c_str());
    ASSERT_TRUE(path);
    EXPECT_EQ(path->view(), c.utf8);
    // The view compares only the characters, so the terminator that C functions rely on is checked
    // separately.
    EXPECT_EQ(path->c_str()[path->size()], '\0');
  }
}

TEST(NativePath, RefusesWhatIsNoScalarValue) {
  // The first and last values of the high and the low surrogates.
  const std::vector<wchar_t> refused = {0xD800, 0xDBFF, 0xDC00, 0xDFFF};
  for (wchar_t unit : refused) {
    const wchar_t path[] = {L'a', unit, L'b', 0};
    EXPECT_FALSE(native_path(path)) << static_cast<long>(unit);
  }
  // Only a four-byte wchar_t can hold a value beyond U+10FFFF.
  if constexpr (sizeof(wchar_t) == 4) {
    const wchar_t beyond[] = {L'a', static_cast<wchar_t>(0x110000), 0};
    EXPECT_FALSE(native_path(beyond));
    const wchar_t negative[] = {static_cast<wchar_t>(-1), 0};
    EXPECT_FALSE(native_path(negative));
  }
  EXPECT_FALSE(native_path(L""));
}

TEST(VRAMSaveFileBMPW, WritesUnderTheUtf8Name) {
  test::ScratchFolder folder;
  const uint8_t indices[4] = {1, 0, 0, 0};
  const uint8_t palette[8] = {};
  const std::wstring path = folder.wide("") + L"caf\u00E9-\U0001F600.bmp";
  ASSERT_EQ(VRAMSaveFileBMPW(path.c_str(), indices, 1, 1, 1, palette), 1);
  EXPECT_EQ(folder.entries(),
            std::vector<std::string>{"caf\xC3\xA9-\xF0\x9F\x98\x80.bmp"});
}

TEST(VRAMSaveFileBMPW, RefusesAPathWithAnInvalidCodePoint) {
  test::ScratchFolder folder;
  const uint8_t indices[4] = {};
  const uint8_t palette[8] = {};
  const std::wstring path = folder.wide("") + L"x" + wchar_t(0xDC00) + L".bmp";
  EXPECT_EQ(VRAMSaveFileBMPW(path.c_str(), indices, 1, 1, 1, palette), 0);
  const std::wstring empty;
  EXPECT_EQ(VRAMSaveFileBMPW(empty.c_str(), indices, 1, 1, 1, palette), 0);
  EXPECT_TRUE(folder.entries().empty());
}
#endif

}  // namespace
}  // namespace kvo
