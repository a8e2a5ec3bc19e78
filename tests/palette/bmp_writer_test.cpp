/*
 * Saves indexed pictures of 1, 4 and 8 bits into a fresh scratch folder per test and judges the
 * result from outside: the file's bytes, the number of writes, the memory asked for and what is
 * left on disk. VRAMSaveFileBMPW is given just the path, the picture and the palette, while
 * save_bmp also takes the memory and file output, so tests can count their use or make them fail.
 * Small files are compared with bytes assembled here by hand, larger ones are decoded by read_bmp
 * and compared pixel by pixel. Size limits are tested on bmp_layout, which needs no picture at
 * all.
 */
#include "palette/bmp_writer.h"

#include <gtest/gtest.h>

#include <climits>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "files/failing_file_output.h"
#include "kvoDither.h"
#include "palette/bmp_reader.h"
#include "palette/dib_pictures.h"
#include "support/failing_memory.h"
#include "support/scratch_folder.h"

namespace kvo {
namespace {

using test::Dib8;
using test::ScratchFolder;

// 2^bits entries whose reserved bytes are not 0, to show that they reach the
// file unchanged.
std::vector<uint8_t> test_palette(int bits_per_pixel) {
  std::vector<uint8_t> palette;
  for (int k = 0; k < (1 << bits_per_pixel); ++k) {
    for (int b = 0; b < 4; ++b) {
      // The cast keeps the low 8 bits, so large entries wrap. Entry 0 is 1, 62, 123, 184 and entry
      // 1 is 8, 69, 130, 191. The four bytes of an entry differ from each other, and a given byte
      // position has no repeats over 256 entries, so swapped bytes or entries would show.
      palette.push_back(static_cast<uint8_t>(k * 7 + b * 61 + 1));
    }
  }
  return palette;
}

// Appends the low byte first whatever the byte order of the machine: 1078, or 0x436, in 4 bytes
// becomes 36 04 00 00. `bytes` must not exceed 4, as a shift by 32 or more is undefined for a
// 32-bit value.
void append_le(std::vector<uint8_t>& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) {
    out.push_back(static_cast<uint8_t>(value >> (8 * i)));
  }
}

// A small picture with the file it must give. The sizes are literals instead of being computed, so
// they check the writer's arithmetic independently. `pixel_bytes` includes the row padding, hence
// `file_size` is `pixel_offset` plus its length, as in 62 + 8 = 70.
struct ExactFile {
  std::string name;
  int bits;
  int32_t width;
  int32_t height;
  std::vector<std::vector<uint8_t>> index_rows;
  uint32_t file_size;
  uint32_t pixel_offset;
  std::vector<uint8_t> pixel_bytes;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in failure messages, so
// it has to stay in the namespace of its type.
void PrintTo(const ExactFile& c, std::ostream* os) { *os << c.name; }

class BmpFile : public testing::TestWithParam<ExactFile> {};

TEST_P(BmpFile, ByteForByte) {
  const ExactFile& c = GetParam();
  Dib8 indices(c.width, c.height, 0xFF);  // padding of 0xFF, never read
  // Row 0 is the first row stored in the file, which under a positive height is the bottom row of
  // the picture.
  for (int32_t y = 0; y < c.height; ++y) {
    for (int32_t x = 0; x < c.width; ++x) {
      indices.set(x, y, c.index_rows[static_cast<std::size_t>(y)]
                                    [static_cast<std::size_t>(x)]);
    }
  }
  const std::vector<uint8_t> palette = test_palette(c.bits);
  ScratchFolder folder;
  ASSERT_EQ(VRAMSaveFileBMPW(folder.wide("out.bmp").c_str(), indices.data(),
                             c.width, c.height, c.bits, palette.data()),
            1);

  // The file header takes 14 bytes and the info header 40, so the palette starts at 54. With 4
  // bytes for each of 2^bits entries, the pixels start at 62, 118 or 1078.
  std::vector<uint8_t> expected = {'B', 'M'};
  append_le(expected, c.file_size, 4);
  append_le(expected, 0, 4);
  append_le(expected, c.pixel_offset, 4);
  append_le(expected, 40, 4);
  append_le(expected, static_cast<uint32_t>(c.width), 4);
  append_le(expected, static_cast<uint32_t>(c.height), 4);
  append_le(expected, 1, 2);
  append_le(expected, static_cast<uint32_t>(c.bits), 2);
  append_le(expected, 0, 4);
  append_le(expected, static_cast<uint32_t>(c.pixel_bytes.size()), 4);
  append_le(expected, 0, 4);
  append_le(expected, 0, 4);
  // The colour count is written out in full; a 0 here would also mean 2^bits to a BMP reader, but
  // would fail this comparison.
  append_le(expected, 1u << c.bits, 4);
  append_le(expected, 0, 4);
  expected.insert(expected.end(), palette.begin(), palette.end());
  expected.insert(expected.end(), c.pixel_bytes.begin(), c.pixel_bytes.end());
  EXPECT_EQ(test::read_file(folder.path() / "out.bmp"), expected);
  // A temporary file left beside the result would appear as a second entry.
  EXPECT_EQ(folder.entries(), std::vector<std::string>{"out.bmp"});
}

// Pixels fill each byte from its highest bit down, and rows are padded with zeros to 4 bytes. In
// OneBitWidthNine the first eight indices, 10110010, make 0xB2, the ninth becomes the top bit of
// 0x80, and two zero bytes follow: 54 + 8 + 4 = 66 bytes.
INSTANTIATE_TEST_SUITE_P(
    EdgeCases, BmpFile,
    testing::Values(
        ExactFile{"OneBitTwoByTwo", 1, 2, 2, {{1, 0}, {0, 1}}, 70, 62,
                  {0x80, 0, 0, 0, 0x40, 0, 0, 0}},
        ExactFile{"OneBitWidthNine", 1, 9, 1, {{1, 0, 1, 1, 0, 0, 1, 0, 1}},
                  66, 62, {0xB2, 0x80, 0, 0}},
        ExactFile{"FourBitsWidthThree", 4, 3, 1, {{0xA, 0x5, 0xC}}, 122, 118,
                  {0xA5, 0xC0, 0, 0}},
        ExactFile{"EightBitsFiveByTwo", 8, 5, 2,
                  {{1, 2, 3, 4, 5}, {250, 251, 252, 253, 254}}, 1094, 1078,
                  {1, 2, 3, 4, 5, 0, 0, 0, 250, 251, 252, 253, 254, 0, 0, 0}}),
    [](const auto& param_info) { return param_info.param.name; });

// Random indices at every depth and many odd widths, read back with the
// test's own reader.
TEST(VRAMSaveFileBMPW, RoundTripsThroughAnIndependentReader) {
  std::mt19937 random(17);
  // All 99 pictures are saved under one name, so each save after the first must also replace an
  // existing file. Bytes left over from a longer predecessor would make read_bmp refuse the file,
  // since it compares the stored size with the real one.
  ScratchFolder folder;
  for (int bits : {1, 4, 8}) {
    for (int32_t width : {1, 3, 4, 5, 7, 9, 13, 31, 33, 63, 64}) {
      for (int32_t height : {1, 2, 5}) {
        SCOPED_TRACE(testing::Message() << bits << " bits, " << width << " x "
                                        << height);
        Dib8 indices(width, height, 0xFF);
        for (int32_t y = 0; y < height; ++y) {
          for (int32_t x = 0; x < width; ++x) {
            indices.set(x, y, static_cast<uint8_t>(random() % (1u << bits)));
          }
        }
        std::vector<uint8_t> palette(4u << bits);
        for (uint8_t& byte : palette) byte = static_cast<uint8_t>(random());
        ASSERT_EQ(VRAMSaveFileBMPW(folder.wide("round.bmp").c_str(),
                                   indices.data(), width, height, bits,
                                   palette.data()),
                  1);
        const auto bmp =
            test::read_bmp(test::read_file(folder.path() / "round.bmp"));
        ASSERT_TRUE(bmp);
        EXPECT_EQ(bmp->width, width);
        EXPECT_EQ(bmp->height, height);
        EXPECT_EQ(bmp->bits_per_pixel, bits);
        EXPECT_EQ(bmp->colors_used, 1u << bits);
        EXPECT_EQ(bmp->palette, palette);
        // The source rows are padded with 0xFF, so padding copied from the caller's buffer into
        // the file would clear this flag.
        EXPECT_TRUE(bmp->unused_bits_zero);
        for (int32_t y = 0; y < height; ++y) {
          for (int32_t x = 0; x < width; ++x) {
            ASSERT_EQ(bmp->rows[static_cast<std::size_t>(y)]
                               [static_cast<std::size_t>(x)],
                      indices.at(x, y))
                << x << ", " << y;
          }
        }
      }
    }
  }
}

// The remainder keeps each index below 2^bits, so it fits its depth, and the same seed gives the
// same picture on every run.
Dib8 random_indices(int32_t width, int32_t height, int bits, uint32_t seed) {
  std::mt19937 random(seed);
  Dib8 indices(width, height, 0xFF);  // padding of 0xFF, never read
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      indices.set(x, y, static_cast<uint8_t>(random() % (1u << bits)));
    }
  }
  return indices;
}

struct BlockCase {
  std::string name;
  int bits;
  int32_t width;
  int32_t height;
  // Counts the writes of pixel rows alone, without those of the headers and the palette.
  int pixel_writes;
};

void PrintTo(const BlockCase& c, std::ostream* os) { *os << c.name; }

class BmpPixelBlocks : public testing::TestWithParam<BlockCase> {};

// Pictures of more than one block of pixel rows: each block is one write
// after the three of the headers and the palette, and the rows read back
// whole across the block boundaries.
TEST_P(BmpPixelBlocks, OneWriteEachAndEveryRowIntact) {
  const BlockCase& c = GetParam();
  const Dib8 indices = random_indices(c.width, c.height, c.bits, 41);
  std::vector<uint8_t> palette(4u << c.bits, 0x33);
  ScratchFolder folder;
  // Counts the writes: they are numbered from 1, so none fails.
  test::FailingFileOutput output = test::FailingFileOutput::at_write(0);
  ASSERT_EQ(save_bmp(folder.wide("blocks.bmp").c_str(), indices.bytes.data(),
                     c.width, c.height, c.bits, palette.data(),
                     heap_working_memory(), output.output()),
            1);
  // For FourBits, 2001 pixels take 8004 bits, padded to 1004 bytes. A block of 1 MiB holds 1044
  // such rows, so 1100 rows need 2 pixel writes and 5 in all. EightBitsUnpadded exceeds 1 MiB too,
  // yet expects a single pixel write.
  EXPECT_EQ(output.writes(), 3 + c.pixel_writes);
  const auto bmp =
      test::read_bmp(test::read_file(folder.path() / "blocks.bmp"));
  ASSERT_TRUE(bmp);
  EXPECT_TRUE(bmp->unused_bits_zero);
  for (int32_t y = 0; y < c.height; ++y) {
    for (int32_t x = 0; x < c.width; ++x) {
      ASSERT_EQ(
          bmp->rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)],
          indices.at(x, y))
          << x << ", " << y;
    }
  }
}

// A block holds 1 MiB of whole file rows, at least one.
INSTANTIATE_TEST_SUITE_P(
    Pictures, BmpPixelBlocks,
    testing::Values(
        // Rows needing no padding go out as they stand, in one write.
        BlockCase{"EightBitsUnpadded", 8, 1024, 1100, 1},
        // 1025 rows of 1024 bytes fill one block and one more row.
        BlockCase{"EightBitsPadded", 8, 1021, 1025, 2},
        BlockCase{"FourBits", 4, 2001, 1100, 2},
        BlockCase{"OneBit", 1, 8193, 1030, 2},
        // Rows of 1 MiB and 4 bytes: a block per row.
        BlockCase{"RowsLongerThanABlock", 1, 8388641, 2, 2}),
    [](const auto& param_info) { return param_info.param.name; });

// The second block cannot be written: the call fails, and no file, not
// even the temporary one, is left.
TEST(VRAMSaveFileBMPW, AFailedBlockWriteLeavesNothing) {
  const Dib8 indices = random_indices(1021, 1025, 8, 42);
  const std::vector<uint8_t> palette = test_palette(8);
  ScratchFolder folder;
  // Writes 1 to 3 are the headers and the palette, write 4 is the first block of 1024 rows, and
  // write 5 carries the one row that remains.
  test::FailingFileOutput output = test::FailingFileOutput::at_write(5);
  EXPECT_EQ(
      save_bmp(folder.wide("x.bmp").c_str(), indices.bytes.data(), 1021, 1025,
               8, palette.data(), heap_working_memory(), output.output()),
      0);
  // The count stops at the failed write: the save neither retries it nor writes anything after it.
  EXPECT_EQ(output.writes(), 5);
  EXPECT_TRUE(folder.entries().empty());
}

// Unpadded 8-bit rows are written from the caller's buffer: no memory is
// asked for, so none can be missing.
TEST(VRAMSaveFileBMPW, UnpaddedEightBitRowsNeedNoMemory) {
  const Dib8 indices = random_indices(8, 3, 8, 43);
  const std::vector<uint8_t> palette = test_palette(8);
  ScratchFolder folder;
  test::FailingMemory memory(1);
  EXPECT_EQ(
      save_bmp(folder.wide("x.bmp").c_str(), indices.bytes.data(), 8, 3, 8,
               palette.data(), memory.memory(), standard_file_output()),
      1);
  // Checked besides the result, because a save that asked for memory, was refused and still
  // succeeded would return 1 as well.
  EXPECT_EQ(memory.allocations(), 0);
}

struct LayoutCase {
  std::string name;
  int32_t width;
  int32_t height;
  int bits;
  bool fits;
};

void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

class BmpLayoutLimit : public testing::TestWithParam<LayoutCase> {};

TEST_P(BmpLayoutLimit, SizesWithinTheSigned32BitFields) {
  const LayoutCase& c = GetParam();
  // Works from the numbers alone, so files near 2 GiB can be tested without allocating them. In
  // WidestOneBitRow, 2^31 - 1 bits round up to 2^28 bytes, which fits, although adding 31 to that
  // width for the rounding already passes the signed 32-bit range.
  const std::optional<BmpLayout> layout = bmp_layout(c.width, c.height, c.bits);
  ASSERT_EQ(layout.has_value(), c.fits);
  if (c.fits) {
    // Widened to 64 bits so that the check itself cannot overflow and hide a wrong size.
    EXPECT_EQ(int64_t{layout->file_stride} * c.height, layout->image_size);
    EXPECT_EQ(int64_t{layout->pixel_offset} + layout->image_size,
              layout->file_size);
  }
}

// At 8 bits a row of 4 pixels takes 4 bytes, and the pixels start at 1078:
// 536870642 rows end the file at 2^31 - 2, one more row passes 2^31 - 1
// although the image alone still fits.
INSTANTIATE_TEST_SUITE_P(
    Limits, BmpLayoutLimit,
    testing::Values(LayoutCase{"LargestFile", 4, 536870642, 8, true},
                    LayoutCase{"FileSizeOneRowTooMany", 4, 536870643, 8, false},
                    LayoutCase{"FileSizeOnly", 4, 536870911, 8, false},
                    LayoutCase{"ImageSize", 1, INT32_MAX, 8, false},
                    LayoutCase{"WidestOneBitRow", INT32_MAX, 1, 1, true},
                    LayoutCase{"WidestEightBitRow", INT32_MAX, 1, 8, false}),
    [](const auto& param_info) { return param_info.param.name; });

struct RefusedSave {
  std::string name;
  int32_t width;
  int32_t height;
  int32_t bits;
  // The flags default to false, so each case spoils a single argument and a refusal can be put
  // down to it.
  bool null_path = false;
  bool null_indices = false;
  bool null_palette = false;
};

void PrintTo(const RefusedSave& c, std::ostream* os) { *os << c.name; }

class VRAMSaveFileBMPWRefuses : public testing::TestWithParam<RefusedSave> {};

TEST_P(VRAMSaveFileBMPWRefuses, CreatingNothing) {
  const RefusedSave& c = GetParam();
  // The buffer holds 4 x 4 pixels while some cases claim millions of rows, so the save has to
  // refuse the arguments before it reads any indices by them.
  const Dib8 indices(4, 4, 0);
  const std::vector<uint8_t> palette = test_palette(8);
  ScratchFolder folder;
  const std::wstring path = folder.wide("x.bmp");
  EXPECT_EQ(VRAMSaveFileBMPW(c.null_path ? nullptr : path.c_str(),
                             c.null_indices ? nullptr : indices.bytes.data(),
                             c.width, c.height, c.bits,
                             c.null_palette ? nullptr : palette.data()),
            0);
  // A result of 0 is not enough: a file created and then abandoned would be found here.
  EXPECT_TRUE(folder.entries().empty());
}

// CountBeyond31Bits has 65536 * 32768 = 2^31 pixels, one more than INT32_MAX, but at 1 bit they
// take just 2^28 bytes. The file size would fit, so this case covers a limit on the pixel count
// itself.
INSTANTIATE_TEST_SUITE_P(
    Arguments, VRAMSaveFileBMPWRefuses,
    testing::Values(RefusedSave{"Bits0", 4, 4, 0},
                    RefusedSave{"Bits2", 4, 4, 2},
                    RefusedSave{"Bits16", 4, 4, 16},
                    RefusedSave{"Bits24", 4, 4, 24},
                    RefusedSave{"BitsNegative", 4, 4, -8},
                    RefusedSave{"WidthZero", 0, 4, 8},
                    RefusedSave{"HeightZero", 4, 0, 8},
                    RefusedSave{"HeightNegative", 4, -4, 8},
                    RefusedSave{"CountBeyond31Bits", 65536, 32768, 1},
                    RefusedSave{"FileSizeBeyond31Bits", 4, 536870643, 8},
                    RefusedSave{"ImageSizeBeyond31Bits", 1, INT32_MAX, 8},
                    RefusedSave{"NullPath", 4, 4, 8, true},
                    RefusedSave{"NullIndices", 4, 4, 8, false, true},
                    RefusedSave{"NullPalette", 4, 4, 8, false, false, true}),
    [](const auto& param_info) { return param_info.param.name; });

}  // namespace
}  // namespace kvo
