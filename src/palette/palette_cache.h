#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

#include "frame/working_memory.h"
#include "palette/nearest_palette.h"

namespace kvo {

// The nearest index of every 24-bit colour met so far in one call. Each
// entry holds index + 1, and 0 for a colour not searched yet, so that a table
// of zero pages from the system starts out all unknown and costs only the
// pages the call touches. Entries are only ever filled from the nearest
// search, so the cache changes the speed of a call, never its result.
//
// A call that may meet many colours gets the full table: 2^24 entries of 16
// bits (32 MiB), one per colour. Its address interleaves the bits of red,
// green and blue, so that a 4 KiB page holds a block of 8 x 16 x 16 similar
// colours rather than one red and green with every blue: a photograph, whose
// colours cluster, then touches a fraction of the pages. A call over few
// pixels gets a hash table sized to them instead, and never pays for 32 MiB.
class PaletteCache {
 public:
  static constexpr uint32_t kEntries = 1u << 24;
  static constexpr std::size_t kBytes = kEntries * sizeof(uint16_t);

  // Up to this many pixels a call uses the hash table, whose 2 slots per
  // pixel of 6 bytes each then take at most 6 MiB.
  static constexpr int64_t kMostHashedPixels = int64_t{1} << 19;

  // Allocates the table for a call over at most `pixels` pixels; nullopt
  // when the allocation fails.
  static std::optional<PaletteCache> prepare(int64_t pixels,
                                             const WorkingMemory& memory);

  // Where the entry of a colour about to be looked up lies, to be loaded
  // early: a picture of many colours finds few of their entries in the
  // processor's caches, and the load of a far entry would otherwise hold up
  // the search that follows it. In the hash table, whose slots stay in the
  // caches, every colour names one slot, so that no branch is needed.
  const uint16_t* entry_to_prefetch(uint32_t key) const {
    return prefetch_base_ + (table_address(key) & prefetch_mask_);
  }

  template <NearestPaletteSearch search>
  uint8_t index_of(uint32_t key, const ActivePalette& palette) {
    uint16_t& entry = entry_for(key);
    if (entry == 0) {
      entry = static_cast<uint16_t>(
          search(palette, static_cast<int>(key >> 16),
                 static_cast<int>((key >> 8) & 0xFFu),
                 static_cast<int>(key & 0xFFu)) +
          1);
    }
    return static_cast<uint8_t>(entry - 1);
  }

 private:
  // Bit i of a channel moved to bit 3i.
  static constexpr std::array<uint32_t, 256> kSpread = [] {
    std::array<uint32_t, 256> spread{};
    for (uint32_t v = 0; v < 256; ++v) {
      for (uint32_t bit = 0; bit < 8; ++bit) {
        spread[v] |= ((v >> bit) & 1u) << (3 * bit);
      }
    }
    return spread;
  }();

  static uint32_t table_address(uint32_t key) {
    return kSpread[key >> 16] << 2 | kSpread[(key >> 8) & 0xFFu] << 1 |
           kSpread[key & 0xFFu];
  }

  // The entry of `key`; in the hash table a colour not met yet takes the
  // first free slot of its probe sequence, so that its entry reads 0.
  uint16_t& entry_for(uint32_t key) {
    if (slot_mask_ == 0) return table_[table_address(key)];
    // Fibonacci hashing: the top bits of the product mix every key bit.
    uint32_t slot = (key * 0x9E3779B1u) >> hash_shift_;
    for (;;) {
      uint32_t& held = keys_[slot];
      if (held == key + 1) return values_[slot];
      if (held == 0) {
        held = key + 1;
        return values_[slot];
      }
      slot = (slot + 1) & slot_mask_;
    }
  }

  explicit PaletteCache(ZeroedTable<uint16_t> table)
      : table_(std::move(table)),
        prefetch_base_(table_.get()),
        prefetch_mask_(kEntries - 1) {}
  PaletteCache(ZeroedTable<uint32_t> keys, uint32_t slots, int hash_shift);

  // The full table, or the hash table's colour keys + 1 (0 for a free slot)
  // followed by its entries.
  ZeroedTable<uint16_t> table_;
  ZeroedTable<uint32_t> keys_;
  uint16_t* values_ = nullptr;
  uint32_t slot_mask_ = 0;
  int hash_shift_ = 0;
  // The full table, or the hash table's first entry.
  const uint16_t* prefetch_base_;
  uint32_t prefetch_mask_;
};

}  // namespace kvo
