#pragma once

#include <cstdint>
#include <optional>

#include "frame/working_memory.h"
#include "palette/candidate_cells.h"

namespace kvo {

// The nearest entries of the colours a diffusion met lately: a direct-mapped
// table of at most 2^15 slots of 8 bytes (256 KiB, within a core's L2), each
// holding one colour's 24-bit key under the index found for it, and that
// entry's colour above, so that a hit is one load on the serial path. A look-up
// whose slot holds its key takes the index; any other searches the colour's
// candidate cell and takes the slot. A slot only ever holds an index its key
// was searched for, so the cache changes the speed of a call, never its
// result. A diffused picture meets far more colours than a palette mapping,
// spread over the cube; a table of one entry per colour (32 MiB) then costs
// a miss to main memory on most look-ups and a page fault per new block.
class NearestEntryCache {
 public:
  static constexpr int kMostSlotBits = 15;

  // Slots for a call over `pixels` pixels, as many as the pixels up to 2^15;
  // nullopt when they cannot be allocated.
  static std::optional<NearestEntryCache> prepare(int64_t pixels,
                                                  const WorkingMemory& memory);

  // The nearest entry of a colour and that entry's colour bytes (no alpha
  // byte), from one slot on a hit.
  struct Found {
    uint8_t index;
    uint32_t colour;
  };

  template <auto search>
  Found nearest(uint32_t key, CandidateCells& cells, const uint32_t* entries) {
    uint64_t& slot = slots_[slot_of(key)];
    if ((static_cast<uint32_t>(slot) & kKeyMask) == key) {
      return {static_cast<uint8_t>(slot >> 24),
              static_cast<uint32_t>(slot >> 32)};
    }
    const uint8_t index = cells.nearest_of_key<search>(key);
    const uint32_t colour = entries[index] & kKeyMask;
    slot = key | uint64_t{index} << 24 | uint64_t{colour} << 32;
    return {index, colour};
  }

 private:
  static constexpr uint32_t kKeyMask = 0xFFFFFFu;

  NearestEntryCache(WorkingTable<uint64_t> slots, int bits);

  // Fibonacci hashing: the top bits of the product mix every key bit, so
  // that the clustered colours of a picture spread over the slots.
  uint32_t slot_of(uint32_t key) const {
    return (key * 0x9E3779B1u) >> shift_;
  }

  WorkingTable<uint64_t> slots_;
  int shift_;
};

}  // namespace kvo
