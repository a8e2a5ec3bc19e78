#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "frame/working_memory.h"
#include "palette/nearest_palette.h"

namespace kvo {

// Cubes of the colour space whose every colour has one and the same nearest
// palette entry, and no other entry as near: for a colour in such a cube the
// entry is known without a search and without a per-colour table. A cube is
// looked at the first time a call meets a colour in it.
//
// The test is exact. For entries e and f, d2(c, e) - d2(c, f) is linear in
// the colour c, so its greatest value over a cube lies at a corner found
// channel by channel; e alone is nearest throughout the cube exactly when
// that greatest value is below 0 for every other entry f. Cubes of 4 values
// a side are tested against the entries that can be nearest anywhere in
// their cube of 16, which lists those whose greatest value against the
// entry nearest its centre is at least 0 (no other entry is nearest, or
// ties, at any colour of it).
class NearestCells {
 public:
  // A cube of 4 whose colours do not all have one nearest entry alone.
  static constexpr uint16_t kShared = 0xFFFF;

  // Null when its tables cannot be allocated. `palette` must outlive it.
  static std::optional<NearestCells> prepare(const ActivePalette& palette,
                                             const WorkingMemory& memory);

  // The index + 1 of the entry nearest every colour of the key's cube, or
  // kShared.
  uint16_t sole_entry(uint32_t key) {
    const uint32_t cell = fine_cell_of(key);
    const uint16_t word = fine_[cell];
    return word != 0 ? word : build_fine(cell);
  }

 private:
  static constexpr uint32_t kCoarseCells = 1u << 12;  // 16 x 16 x 16
  static constexpr uint32_t kFineCells = 1u << 18;    // 64 x 64 x 64

  // The cube of 4 of a colour key, its channels' top six bits interleaved
  // (as the palette cache's addresses are), so that similar colours share
  // cache lines.
  static uint32_t fine_cell_of(uint32_t key) {
    return kSpread[(key >> 18) & 0x3Fu] << 2 |
           kSpread[(key >> 10) & 0x3Fu] << 1 | kSpread[(key >> 2) & 0x3Fu];
  }

  // Bit i of a six-bit value moved to bit 3i.
  static constexpr std::array<uint32_t, 64> kSpread = [] {
    std::array<uint32_t, 64> spread{};
    for (uint32_t v = 0; v < 64; ++v) {
      for (uint32_t bit = 0; bit < 6; ++bit) {
        spread[v] |= ((v >> bit) & 1u) << (3 * bit);
      }
    }
    return spread;
  }();

  // The channels of a cube of 4 (0 .. 63 each), red, green, blue.
  static std::array<uint32_t, 3> fine_channels(uint32_t cell) {
    std::array<uint32_t, 3> channels{};
    for (uint32_t bit = 0; bit < 6; ++bit) {
      for (uint32_t c = 0; c < 3; ++c) {
        channels[c] |= ((cell >> (3 * bit + 2 - c)) & 1u) << bit;
      }
    }
    return channels;
  }

  NearestCells(const ActivePalette& palette, ZeroedTable<uint16_t> fine,
               ZeroedTable<uint8_t> coarse, ZeroedTable<uint16_t> counts)
      : palette_(&palette),
        fine_(std::move(fine)),
        coarse_(std::move(coarse)),
        coarse_counts_(std::move(counts)) {}

  uint16_t build_fine(uint32_t cell);
  uint32_t build_coarse(uint32_t coarse_cell);

  const ActivePalette* palette_;
  // Per cube of 4: 0 until looked at, then the sole entry's index + 1 or
  // kShared.
  ZeroedTable<uint16_t> fine_;
  // Per cube of 16: 256 bytes for the indices that can be nearest in it,
  // ascending, and apart their number + 1 (0 until looked at).
  ZeroedTable<uint8_t> coarse_;
  ZeroedTable<uint16_t> coarse_counts_;
};

}  // namespace kvo
