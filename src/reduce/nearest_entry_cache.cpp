#include "reduce/nearest_entry_cache.h"

#include <algorithm>
#include <utility>

namespace kvo {

std::optional<NearestEntryCache> NearestEntryCache::prepare(
    int64_t pixels, const WorkingMemory& memory) {
  int bits = 6;
  while (bits < kMostSlotBits && (int64_t{1} << bits) < pixels) ++bits;
  WorkingTable<uint64_t> slots =
      allocate_working_table<uint64_t>(memory, std::size_t{1} << bits);
  if (!slots) return std::nullopt;
  return NearestEntryCache(std::move(slots), bits);
}

// Every slot starts with a key that lies in another slot, so that no
// look-up takes it: key 0 lies in slot 0 alone, and key 1 elsewhere (its
// product's top bits are those of the multiplier, never all 0).
NearestEntryCache::NearestEntryCache(WorkingTable<uint64_t> slots, int bits)
    : slots_(std::move(slots)), shift_(32 - bits) {
  std::fill_n(slots_.get(), std::size_t{1} << bits, uint64_t{0});
  slots_[0] = 1u;
}

}  // namespace kvo
