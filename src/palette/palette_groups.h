#pragma once

#include <array>
#include <cstdint>

namespace kvo {

// The palette entries again, sorted into groups of 16 that lie close together
// in colour, with the bounds of each group's colours. The bounds give the
// least distance any entry of a group can have from a pixel, so that a search
// can pass over every group that cannot hold the nearest entry. The grouping
// changes only which entries a search looks at, never what it finds.
struct PaletteGroups {
  static constexpr int kSize = 16;
  static constexpr int kMostGroups = 256 / kSize;
  // Marks a slot of the last group that no entry fills.
  static constexpr uint16_t kNoEntry = 0xFFFF;

  // Slot 16 g + j holds member j of group g. A slot without an entry repeats
  // its group's first member, so that it never lies nearer than a real one.
  alignas(32) std::array<int16_t, 256> red;
  alignas(32) std::array<int16_t, 256> green;
  alignas(32) std::array<int16_t, 256> blue;
  alignas(32) std::array<uint16_t, 256> entry;  // palette index, or kNoEntry
  // Per group, the least and greatest value of each channel. The groups past
  // `count` span the whole cube and are marked absent (0xFFFF, else 0).
  alignas(32) std::array<int16_t, kMostGroups> least_red;
  alignas(32) std::array<int16_t, kMostGroups> most_red;
  alignas(32) std::array<int16_t, kMostGroups> least_green;
  alignas(32) std::array<int16_t, kMostGroups> most_green;
  alignas(32) std::array<int16_t, kMostGroups> least_blue;
  alignas(32) std::array<int16_t, kMostGroups> most_blue;
  alignas(32) std::array<uint16_t, kMostGroups> absent;
  int count;
};

// Groups `count` (1 to 256) entries given as planes: the entries are split in
// two along the channel in which they spread widest, each half again, and so
// on down to groups of 16.
PaletteGroups group_palette(const uint8_t* red, const uint8_t* green,
                            const uint8_t* blue, int count);

}  // namespace kvo
