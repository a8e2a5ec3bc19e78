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

  // Up to this many pixels a call uses the hash table, whose 2 slots per
  // pixel of 6 bytes each then take at most 6 MiB.
  static constexpr int64_t kMostHashedPixels = int64_t{1} << 19;

  // Allocates the table for a call over at most `pixels` pixels; nullopt
  // when the allocation fails.
  static std::optional<PaletteCache> prepare(int64_t pixels,
                                             const WorkingMemory& memory);

  // The full table, whose entry for a colour lies at table_address(key);
  // null when the call uses the hash table.
  uint16_t* full_table() { return table_.get(); }

  static uint32_t table_address(uint32_t key) {
    return kSpread[key >> 16] << 2 | kSpread[(key >> 8) & 0xFFu] << 1 |
           kSpread[key & 0xFFu];
  }

  // The hash table's entry of `key`. A colour not met yet takes the first
  // free slot of its probe sequence, so that its entry reads 0.
  uint16_t& hashed_entry(uint32_t key) {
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

  explicit PaletteCache(ZeroedTable<uint16_t> table)
      : table_(std::move(table)) {}
  PaletteCache(ZeroedTable<uint32_t> keys, uint32_t slots, int hash_shift);

  // The full table, or the hash table's colour keys + 1 (0 for a free slot)
  // followed by its entries.
  ZeroedTable<uint16_t> table_;
  ZeroedTable<uint32_t> keys_;
  uint16_t* values_ = nullptr;
  uint32_t slot_mask_ = 0;
  int hash_shift_ = 0;
};

}  // namespace kvo
