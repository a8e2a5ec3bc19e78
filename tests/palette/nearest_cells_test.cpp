#include "palette/nearest_cells.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "palette/nearest_palette.h"

namespace kvo {
namespace {

// Palettes as blue, green, red, reserved bytes.
struct CellsCase {
  const char* name;
  std::vector<uint8_t> entries;
};

std::vector<uint8_t> random_entries(int count, uint32_t seed, int modulo,
                                    int base) {
  std::mt19937 random(seed);
  std::vector<uint8_t> entries;
  for (int k = 0; k < count; ++k) {
    for (int c = 0; c < 3; ++c) {
      entries.push_back(static_cast<uint8_t>(
          base + static_cast<int>(random() % static_cast<uint32_t>(modulo))));
    }
    entries.push_back(0);
  }
  return entries;
}

std::vector<CellsCase> cells_cases() {
  std::vector<uint8_t> lattice;  // levels 0, 51, ... 255: ties everywhere
  for (int r = 0; r < 6; ++r) {
    for (int g = 0; g < 6; ++g) {
      for (int b = 0; b < 6; ++b) {
        lattice.insert(lattice.end(),
                       {uint8_t(b * 51), uint8_t(g * 51), uint8_t(r * 51), 0});
      }
    }
  }
  std::vector<uint8_t> duplicates = random_entries(40, 3, 256, 0);
  std::copy_n(duplicates.begin(), 40, duplicates.begin() + 80);
  return {
      {"one entry", random_entries(1, 1, 256, 0)},
      {"black and white", {0, 0, 0, 0, 255, 255, 255, 0}},
      {"256 at random", random_entries(256, 2, 256, 0)},
      {"duplicates", duplicates},
      {"the 216 lattice", lattice},
      // 256 entries inside one cube of 16: most cubes there are shared, but
      // the colours far outside are not.
      {"256 in a cube of 16", random_entries(256, 4, 16, 96)},
      {"16 greys and near greys", random_entries(16, 5, 8, 120)},
  };
}

// Every colour of a sampled lattice through the cube and every colour near
// the dense spots: each sole entry is the reference search's.
TEST(NearestCells, EveryColourGetsTheReferenceSearchsEntry) {
  for (const CellsCase& c : cells_cases()) {
    const int count = static_cast<int>(c.entries.size() / 4);
    const ActivePalette palette = load_active_palette(c.entries.data(), count);
    auto cells = NearestCells::prepare(palette, heap_working_memory());
    ASSERT_TRUE(cells);
    std::vector<uint32_t> keys;
    for (int r = 0; r < 256; r += 5) {
      for (int g = 0; g < 256; g += 3) {
        for (int b = 0; b < 256; b += 7) {
          keys.push_back(uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b));
        }
      }
    }
    for (uint32_t v = 80; v < 140; ++v) {
      for (uint32_t w = 90; w < 130; w += 3) {
        keys.push_back(v << 16 | w << 8 | (v + w) / 2);
        keys.push_back(v * 0x010101u);
      }
    }
    int sole = 0;
    for (const uint32_t key : keys) {
      const int red = static_cast<int>(key >> 16);
      const int green = static_cast<int>((key >> 8) & 0xFFu);
      const int blue = static_cast<int>(key & 0xFFu);
      const uint16_t entry = cells->sole_entry(key);
      if (entry == NearestCells::kShared) continue;
      ++sole;
      ASSERT_EQ(entry - 1, nearest_palette_index(palette, red, green, blue))
          << c.name << ", colour " << std::hex << key;
    }
    // The cells answer for most colours, or they would not pay.
    EXPECT_GT(sole, static_cast<int>(keys.size()) / 2) << c.name;
  }
}

// The sole entry of a cube is the only one at the least distance from any
// of its colours: a cube holding a tie, or a duplicate entry's colour, is
// shared.
TEST(NearestCells, ACubeWithATieOrADuplicateIsShared) {
  // Black and 0x080808 tie at every colour with r + g + b = 12 (as 4, 4, 4).
  const std::vector<uint8_t> pair = {0, 0, 0, 0, 8, 8, 8, 0};
  const ActivePalette tie = load_active_palette(pair.data(), 2);
  auto tie_cells = NearestCells::prepare(tie, heap_working_memory());
  ASSERT_TRUE(tie_cells);
  EXPECT_EQ(tie_cells->sole_entry(0x040404u), NearestCells::kShared);
  EXPECT_EQ(tie_cells->sole_entry(0xF0F0F0u), 2);
  const std::vector<uint8_t> twice = {9, 9, 9, 0, 200, 0, 0, 0, 9, 9, 9, 0};
  const ActivePalette duplicate = load_active_palette(twice.data(), 3);
  auto duplicate_cells =
      NearestCells::prepare(duplicate, heap_working_memory());
  ASSERT_TRUE(duplicate_cells);
  EXPECT_EQ(duplicate_cells->sole_entry(0x090909u), NearestCells::kShared);
  EXPECT_EQ(duplicate_cells->sole_entry(0x0000F0u), 2);
}

TEST(NearestCells, AFailedTableIsNoCells) {
  const std::vector<uint8_t> entries = random_entries(8, 6, 256, 0);
  const ActivePalette palette = load_active_palette(entries.data(), 8);
  const WorkingMemory refusing = {
      [](void*, std::size_t) -> void* { return nullptr; }, nullptr,
      [](void*, std::size_t) -> void* { return nullptr; }};
  EXPECT_FALSE(NearestCells::prepare(palette, refusing));
}

}  // namespace
}  // namespace kvo
