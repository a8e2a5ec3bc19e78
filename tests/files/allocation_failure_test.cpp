// Every allocation a call makes, failed in turn through the replaced global
// operator new: the call must answer with its failure value and leave the
// caller's buffers and files as they were. An allocation that throws instead
// ends this program, since the exports are noexcept.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "files/failing_global_new.h"
#include "files/folder_snapshot.h"
#include "kvoDither.h"
#include "support/scratch_folder.h"
#include "support/test_pictures.h"

namespace kvo {
namespace {

namespace fs = std::filesystem;
using test::ScratchFolder;

// What an earlier file holds before a call.
const std::vector<uint8_t>& old_content() {
  // Built on the first call, which comes from a prepare function before a failure is armed, so its
  // allocation is not counted.
  static const std::vector<uint8_t> content(300, 0xCC);
  return content;
}

// A folder as a save finds it, and the name the save is given.
struct SaveCase {
  // Becomes part of the test's name, where GoogleTest takes only letters, digits and underscores.
  const char* label;
  void (*prepare)(const ScratchFolder& folder);
  std::wstring (*target)(const ScratchFolder& folder);
};

void old_file(const ScratchFolder& folder) {
  test::write_file(folder.path() / "picture.bmp", old_content());
}
#if !defined(_WIN32)
// The link's target is relative and so resolves from the folder that holds the link. A failed save
// must leave both the link and the file behind it.
void link_to_old_file(const ScratchFolder& folder) {
  fs::create_directory(folder.path() / "real");
  test::write_file(folder.path() / "real" / "picture.bmp", old_content());
  fs::create_symlink("real/picture.bmp", folder.path() / "link");
}
// The folder exists but the file does not, so a save through the link has to create the file, and
// a failed one must not leave it behind.
void dangling_link(const ScratchFolder& folder) {
  fs::create_directory(folder.path() / "real");
  fs::create_symlink("real/picture.bmp", folder.path() / "link");
}
std::wstring link(const ScratchFolder& f) { return f.wide("link"); }
#endif
void old_file_with_a_non_ascii_name(const ScratchFolder& folder) {
  test::write_file(folder.path() / u8"caf\u00E9.bmp", old_content());
}

std::wstring picture(const ScratchFolder& f) { return f.wide("picture.bmp"); }
// Names the file that old_file_with_a_non_ascii_name writes, spelt in wide characters as the
// export takes it.
std::wstring non_ascii_name(const ScratchFolder& f) {
  return f.wide("") + L"caf\u00E9.bmp";
}

class FailedSaveAllocation : public testing::TestWithParam<SaveCase> {};

// Each round fails one allocation further on. With three allocations in the call, rounds 1 to 3
// fail, and round 4 finds only three, runs whole and ends the loop with failed at 3. No fixed
// count is needed, so the test follows the export when its allocations change.
TEST_P(FailedSaveAllocation, GivesZeroAndChangesNothing) {
  const SaveCase& c = GetParam();
  const int32_t width = 13;
  const int32_t height = 5;
  // Rows of 13 index bytes are padded to 16, the next multiple of 4. The palette's two four-byte
  // entries cover the index value 1 used throughout.
  const std::vector<uint8_t> indices(16 * height, 1);
  const std::vector<uint8_t> palette(8, 0x5A);
  int failed = 0;
  for (int fail_at = 1;; ++fail_at) {
    // A new folder for each round, so that what one save leaves cannot affect the next.
    ScratchFolder folder;
    c.prepare(folder);
    const test::FolderSnapshot before = test::snapshot_of(folder.path());
    // Built before arming, like the folder and the snapshot: they allocate too and would shift the
    // count.
    const std::wstring path = c.target(folder);
    test::arm_allocation_failure(fail_at);
    const int32_t result = VRAMSaveFileBMPW(path.c_str(), indices.data(), width,
                                            height, 1, palette.data());
    // Disarmed before any check, because the checks and snapshots allocate memory themselves.
    const int allocations = test::disarm_allocation_failure();
    if (allocations < fail_at) {
      // This call made fewer allocations than the one to fail: it ran whole.
      EXPECT_EQ(result, 1);
      // Also shows that the snapshot notices a save; otherwise the equal snapshots of the failed
      // rounds would prove nothing.
      EXPECT_NE(test::snapshot_of(folder.path()), before);
      break;
    }
    ++failed;
    EXPECT_EQ(result, 0) << "allocation " << fail_at << " failed";
    EXPECT_EQ(test::snapshot_of(folder.path()), before)
        << "allocation " << fail_at << " failed";
  }
  // At least the name, the temporary name and the packed rows.
  EXPECT_GE(failed, 3);
}

// A function and not a constant array, since the cases depend on the platform.
std::vector<SaveCase> save_cases() {
  std::vector<SaveCase> cases = {
      {"ReplacingAFile", &old_file, &picture},
      {"UnderANonAsciiName", &old_file_with_a_non_ascii_name, &non_ascii_name}};
#if !defined(_WIN32)
  // Making a symbolic link takes a privilege on Windows.
  cases.push_back({"ThroughALink", &link_to_old_file, &link});
  cases.push_back({"ThroughADanglingLink", &dangling_link, &link});
#endif
  return cases;
}

INSTANTIATE_TEST_SUITE_P(VRAMSaveFileBMPW, FailedSaveAllocation,
                         testing::ValuesIn(save_cases()),
                         [](const auto& param_info) {
                           return std::string(param_info.param.label);
                         });

// Every caller buffer of one call of each export, filled with recognisable
// bytes, so that a failed call can be shown to have written none of them.
struct Buffers {
  // The sizes fit a 9 x 7 picture: the destination takes factor 2 (18 x 14 pixels), source rows
  // are 27 bytes padded to 28, and index rows are 9 padded to 12. The palette holds 256 entries of
  // four bytes.
  std::vector<uint32_t> pixels = test::random_argb(9, 7, 11);
  std::vector<uint32_t> destination = std::vector<uint32_t>(9 * 7 * 4, 0xABu);
  std::vector<uint32_t> noise = test::random_argb(4, 4, 12, 0);
  std::vector<int32_t> matrix = {0, 8,  2, 10, 12, 4, 14, 6,
                                 3, 11, 1, 9,  15, 7, 13, 5};
  std::vector<uint8_t> source = std::vector<uint8_t>(28 * 7, 0x3C);
  std::vector<uint8_t> indices = std::vector<uint8_t>(12 * 7, 0xEE);
  std::vector<uint8_t> palette = std::vector<uint8_t>(1024, 0x77);
  std::vector<uint32_t> colors = std::vector<uint32_t>(256, 0xDEADBEEFu);

  // Steps of 37 give the 196 source bytes different values, since 37 is odd and a byte wraps only
  // after 256 steps. The palette gets a similar pattern.
  Buffers() {
    for (std::size_t i = 0; i < source.size(); ++i) {
      source[i] = static_cast<uint8_t>(i * 37);
    }
    for (std::size_t i = 0; i < palette.size(); ++i) {
      palette[i] = static_cast<uint8_t>(i * 11);
    }
  }
  // Compares every member, so a buffer added later is checked without further code, and inputs
  // count as much as outputs.
  bool operator==(const Buffers&) const = default;
};

// The failure value is kept per export because 0 is a valid position for kvoSearchARGB, which
// fails with -1. Each call must use arguments whose successful result differs from it, or the last
// round fails.
struct ExportCase {
  const char* label;
  int32_t failure;
  std::function<int32_t(Buffers&)> call;
};

class FailedExportAllocation : public testing::TestWithParam<ExportCase> {};

// Goes through the allocations as the save test does, with buffers in place of a folder. An export
// that allocates nothing runs whole in round 1, where 0 < 1 ends the loop, and is then only
// checked for success.
TEST_P(FailedExportAllocation, GivesTheFailureValueAndWritesNothing) {
  const ExportCase& c = GetParam();
  for (int fail_at = 1;; ++fail_at) {
    // New buffers each round, copied before arming, so that neither allocation is counted.
    Buffers buffers;
    const Buffers before = buffers;
    test::arm_allocation_failure(fail_at);
    const int32_t result = c.call(buffers);
    const int allocations = test::disarm_allocation_failure();
    if (allocations < fail_at) {
      EXPECT_NE(result, c.failure);
      break;
    }
    EXPECT_EQ(result, c.failure) << "allocation " << fail_at << " failed";
    EXPECT_TRUE(buffers == before) << "allocation " << fail_at << " failed";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Exports, FailedExportAllocation,
    testing::Values(
        ExportCase{"kvoDitherVersion", 0,
                   [](Buffers&) { return kvoDitherVersion(); }},
        ExportCase{"kvoImagePalette", 0,
                   [](Buffers& b) {
                     return kvoImagePalette(b.pixels.data(), 9, 7, 0x020304, 0);
                   }},
        ExportCase{"kvoDiffFlDither", 0,
                   [](Buffers& b) {
                     return kvoDiffFlDither(b.pixels.data(), 9, 7, 0x010101, 0);
                   }},
        ExportCase{"kvoDiffBuDither", 0,
                   [](Buffers& b) {
                     return kvoDiffBuDither(b.pixels.data(), 9, 7, 0x010101, 0);
                   }},
        ExportCase{"kvoDiffS2Dither", 0,
                   [](Buffers& b) {
                     return kvoDiffS2Dither(b.pixels.data(), 9, 7, 0x010101, 0);
                   }},
        ExportCase{"kvoDiffAtDither", 0,
                   [](Buffers& b) {
                     return kvoDiffAtDither(b.pixels.data(), 9, 7, 0x010101, 0);
                   }},
        ExportCase{"kvoRandomDither", 0,
                   [](Buffers& b) {
                     return kvoRandomDither(b.pixels.data(), 9, 7, 0x020202, 5,
                                            0);
                   }},
        ExportCase{"kvoBNoiseDither", 0,
                   [](Buffers& b) {
                     return kvoBNoiseDither(b.pixels.data(), 9, 7,
                                            b.noise.data(), 4, 4, 0x030303, 0);
                   }},
        ExportCase{"kvoMatrixDither", 0,
                   [](Buffers& b) {
                     return kvoMatrixDither(b.pixels.data(), 9, 7,
                                            b.matrix.data(), 4, 4, 0x040404, 0);
                   }},
        ExportCase{"kvoZoom", 0,
                   [](Buffers& b) {
                     // Factor 2 is the largest that the destination of 9 x 7 x 4 pixels can hold.
                     return kvoZoom(b.pixels.data(), 9, 7, b.destination.data(),
                                    2);
                   }},
        ExportCase{
            "kvoAlphaCheck", 0,
            [](Buffers& b) { return kvoAlphaCheck(b.pixels.data(), 9, 7); }},
        ExportCase{"kvoSearchARGB", -1,
                   [](Buffers& b) {
                     // The range 0 to ~0u holds every value, so the first pixel matches and the
                     // result is 0, not the failure value.
                     return kvoSearchARGB(b.pixels.data(), 9, 7, 0, ~0u);
                   }},
        ExportCase{"kvoDrawRGB", 0,
                   [](Buffers& b) {
                     return kvoDrawRGB(b.pixels.data(), 9, 7, 0x123456, 0);
                   }},
        ExportCase{"VRAMCopyPalMode", 0,
                   [](Buffers& b) {
                     return VRAMCopyPalMode(b.source.data(), b.indices.data(),
                                            9, 7, 256, b.palette.data(), 0);
                   }},
        ExportCase{
            "VRAMCountColor", 0,
            [](Buffers& b) { return VRAMCountColor(b.source.data(), 9, 7); }},
        ExportCase{"VRAMGetPalette", 0,
                   [](Buffers& b) {
                     // The 63 pixels have at most 63 colours, so the 256 entries of the output
                     // cannot run out.
                     return VRAMGetPalette(b.source.data(), 9, 7,
                                           b.colors.data());
                   }}),
    [](const auto& param_info) { return std::string(param_info.param.label); });

}  // namespace
}  // namespace kvo
