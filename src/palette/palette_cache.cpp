#include "palette/palette_cache.h"

#include <cstring>

namespace kvo {

std::optional<PaletteCache> PaletteCache::prepare(const WorkingMemory& memory) {
  WorkingTable<uint16_t> entries =
      allocate_working_table<uint16_t>(memory, kEntries);
  if (!entries) return std::nullopt;
  // Every byte 0xFF: each entry reads 0xFFFF, top bit set, not known yet.
  std::memset(entries.get(), 0xFF, kBytes);
  return PaletteCache(std::move(entries));
}

}  // namespace kvo
