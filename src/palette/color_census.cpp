#include "palette/color_census.h"

#include <array>
#include <cstring>

#include "frame/argument_checks.h"
#include "kvoDither.h"
#include "palette/dib_layout.h"

namespace kvo {

int32_t count_colors(const uint8_t* source, int32_t width, int32_t height,
                     const WorkingMemory& memory) {
  if (!check_picture(source, width, height)) return 0;
  constexpr std::size_t kColors = std::size_t{1} << 24;
  // One byte per colour rather than one bit: a pixel then costs a load and
  // a store, with no shift and mask on the way.
  WorkingTable<uint8_t> seen = allocate_working_table<uint8_t>(memory, kColors);
  if (!seen) return 0;
  std::memset(seen.get(), 0, kColors);

  const int64_t stride = dib_stride(width, 24);
  int32_t count = 0;
  for (int32_t row = 0; row < height; ++row) {
    const uint8_t* pixel = source + dib_row_offset(row, stride);
    for (int32_t x = 0; x < width; ++x, pixel += 3) {
      uint8_t& mark = seen[color_key_at(pixel)];
      count += 1 - mark;
      mark = 1;
    }
  }
  return count;
}

int32_t collect_palette(const uint8_t* source, int32_t width, int32_t height,
                        uint32_t* colors) {
  if (!check_picture(source, width, height) || colors == nullptr) return 0;
  // The colours are gathered here and copied out at the end, so the caller's
  // array is only ever written, and only in the slots the call fills.
  std::array<uint32_t, 256> found;
  int32_t filled = 0;
  const int64_t stride = dib_stride(width, 24);
  // Pictures come in runs of one colour; a pixel like the one before it is
  // already held and needs no search.
  uint32_t previous = 0;
  for (int32_t row = height - 1; row >= 0 && filled < 256; --row) {
    const uint8_t* pixel = source + dib_row_offset(row, stride);
    for (int32_t x = 0; x < width; ++x, pixel += 3) {
      const uint32_t key = color_key_at(pixel);
      if (filled > 0 && key == previous) continue;
      previous = key;
      int32_t slot = 0;
      while (slot < filled && found[static_cast<unsigned>(slot)] != key) ++slot;
      if (slot < filled) continue;
      found[static_cast<unsigned>(filled++)] = key;
      // No pixel is read past the one that brought the 256th colour.
      if (filled == 256) break;
    }
  }
  std::memcpy(colors, found.data(),
              static_cast<std::size_t>(filled) * sizeof(uint32_t));
  return filled;
}

}  // namespace kvo

KVO_API int32_t VRAMCountColor(const uint8_t* source, int32_t width,
                               int32_t height) noexcept {
  return kvo::count_colors(source, width, height, kvo::heap_working_memory());
}

KVO_API int32_t VRAMGetPalette(const uint8_t* source, int32_t width,
                               int32_t height, uint32_t* colors) noexcept {
  return kvo::collect_palette(source, width, height, colors);
}
