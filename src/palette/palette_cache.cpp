#include "palette/palette_cache.h"

namespace kvo {

std::optional<PaletteCache> PaletteCache::prepare(int64_t pixels,
                                                  const WorkingMemory& memory) {
  // At least twice as many slots as pixels: the table is never more than
  // half full, so every probe sequence is short and ends.
  int bits = 4;
  while ((int64_t{1} << bits) < 2 * pixels) ++bits;
  const uint32_t slots = 1u << bits;
  // One block: the keys, then the 16-bit entries in half as many words.
  ZeroedTable<uint32_t> keys =
      allocate_zeroed_table<uint32_t>(memory, slots + slots / 2);
  if (!keys) return std::nullopt;
  return PaletteCache(std::move(keys), slots, 32 - bits);
}

PaletteCache::PaletteCache(ZeroedTable<uint32_t> keys, uint32_t slots,
                           int hash_shift)
    : keys_(std::move(keys)),
      values_(reinterpret_cast<uint16_t*>(keys_.get() + slots)),
      slot_mask_(slots - 1),
      hash_shift_(hash_shift) {}

}  // namespace kvo
