#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

#include "palette/nearest_palette.h"
#include "frame/working_memory.h"

namespace kvo {

// The nearest index of every 24-bit colour met so far in one call, addressed
// directly by the colour key: 2^24 entries of 16 bits (32 MiB). An entry with
// its top bit set is not known yet. Entries are only ever filled from the
// nearest search, so the cache changes the speed of a call, never its result.
class PaletteCache {
 public:
  static constexpr uint32_t kEntries = 1u << 24;
  static constexpr std::size_t kBytes = kEntries * sizeof(uint16_t);

  // Allocates the table and marks every colour unknown; nullopt when the
  // allocation fails.
  static std::optional<PaletteCache> prepare(const WorkingMemory& memory);

  uint8_t index_of(uint32_t key, const ActivePalette& palette) {
    uint16_t& entry = entries_[key];
    if (entry & kUnknown) {
      entry = nearest_palette_index(palette, static_cast<int>(key >> 16),
                                    static_cast<int>((key >> 8) & 0xFFu),
                                    static_cast<int>(key & 0xFFu));
    }
    return static_cast<uint8_t>(entry);
  }

 private:
  static constexpr uint16_t kUnknown = 0x8000;

  explicit PaletteCache(WorkingTable<uint16_t> entries)
      : entries_(std::move(entries)) {}

  WorkingTable<uint16_t> entries_;
};

}  // namespace kvo
