#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "frame/cpu_features.h"
#include "palette/palette_groups.h"

namespace kvo {

// The caller's palette as three planes, loaded once per call: byte 0 (blue),
// 1 (green) and 2 (red) of each 4-byte entry. The reserved byte and the
// entries past `count` are never read. The same entries in groups serve the
// vector search.
struct ActivePalette {
  std::array<uint8_t, 256> red;
  std::array<uint8_t, 256> green;
  std::array<uint8_t, 256> blue;
  int count;
  PaletteGroups groups;
};

// `count` from 1 to 256.
ActivePalette load_active_palette(const uint8_t* entries, int count);

// The same from entries 0x00RRGGBB, whose top byte is never read.
ActivePalette load_active_palette_words(const uint32_t* entries, int count);

// The rule that settles a tie between two entries at the same distance from
// a pixel, chosen by which of the pixel's channels are greatest.
enum class TieRule : uint8_t {
  kRedChannel,
  kGreenChannel,
  kBlueChannel,
  kLightGrey,
  kDarkGrey,
};

TieRule tie_rule_for(int red, int green, int blue);

// Whether `candidate` (a later entry) displaces `best` under the rule for
// the pixel (red, green, blue) at which both lie at the same distance.
bool candidate_wins_tie(const ActivePalette& palette, int red, int green,
                        int blue, int candidate, int best);

// The index of the entry nearest to (red, green, blue) by squared distance;
// an exact match ends the search at the lowest index holding that colour.
// The reference: it visits the entries one by one in index order.
uint8_t nearest_palette_index(const ActivePalette& palette, int red, int green,
                              int blue);

// The entries at the least distance from a pixel, as a vector search finds
// them group by group, in index order. Settled with the tie-break, they give
// the one-by-one search's answer: an entry farther than the least distance
// never stays best there, so once the first entry at the least distance is
// met, only later entries at that same distance compete.
struct TiedEntries {
  std::array<uint16_t, 256> entries;
  int count = 0;

  // Slots of a group that hold no entry are passed over.
  void add(uint16_t entry) {
    if (entry == PaletteGroups::kNoEntry) return;
    int k = count++;
    for (; k > 0 && entries[static_cast<std::size_t>(k - 1)] > entry; --k) {
      entries[static_cast<std::size_t>(k)] =
          entries[static_cast<std::size_t>(k - 1)];
    }
    entries[static_cast<std::size_t>(k)] = entry;
  }
};

// The nearest of at least one tied entry, at `least_distance` from (red,
// green, blue): an exact match ends the search at its lowest index.
uint8_t settle_tied_entries(const ActivePalette& palette,
                            const TiedEntries& tied, int least_distance,
                            int red, int green, int blue);

// The signature both searches share, for the kernels that call one of them.
using NearestPaletteSearch = uint8_t (*)(const ActivePalette& palette, int red,
                                         int green, int blue);

#if KVO_HAVE_AVX2_KERNELS
// The same answer as nearest_palette_index, from the distances to a group of
// sixteen entries at a time, over only the groups near enough to hold the
// nearest entry. Only for processors with AVX2.
uint8_t nearest_palette_index_avx2(const ActivePalette& palette, int red,
                                   int green, int blue);
#endif
#if KVO_HAVE_NEON_KERNELS
// The same with NEON, sixteen entries a group in two vectors.
uint8_t nearest_palette_index_neon(const ActivePalette& palette, int red,
                                   int green, int blue);
#endif

}  // namespace kvo
