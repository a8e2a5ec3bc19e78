#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

#include "frame/working_memory.h"

namespace kvo {

// The nearest index of every 24-bit colour met so far in a call over few
// pixels, in a hash table sized to them. Each entry holds index + 1, and 0
// for a colour not searched yet. Entries are only ever filled from the
// nearest search, so the cache changes the speed of a call, never its
// result.
class PaletteCache {
 public:
  // Allocates the table for a call over at most `pixels` pixels; nullopt
  // when the allocation fails.
  static std::optional<PaletteCache> prepare(int64_t pixels,
                                             const WorkingMemory& memory);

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
  PaletteCache(ZeroedTable<uint32_t> keys, uint32_t slots, int hash_shift);

  // The colour keys + 1 (0 for a free slot), followed by the entries.
  ZeroedTable<uint32_t> keys_;
  uint16_t* values_ = nullptr;
  uint32_t slot_mask_ = 0;
  int hash_shift_ = 0;
};

}  // namespace kvo
