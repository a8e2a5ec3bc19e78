#include "palette/color_census.h"

#include <array>
#include <bit>
#include <cstring>

#include "frame/argument_checks.h"
#include "kvoDither.h"
#include "palette/dib_layout.h"

namespace kvo {

namespace {

// Up to this many pixels the colours are counted in a hash set of twice as
// many 4-byte slots (at most 1 MiB), which costs what the picture needs;
// beyond it, in a map of one bit per colour (2 MiB), whose pages each cost a
// fault once they are touched and a read at the end.
constexpr int64_t kMostHashedPixels = int64_t{1} << 17;

// Adds `held` (a colour key + 1) to a set of 2^bits slots, each 0 while
// free, that is never more than half full, so that every probe sequence is
// short and ends; whether the set did not hold it yet.
bool add_to_set(uint32_t* slots, int bits, uint32_t held) {
  const uint32_t mask = (1u << bits) - 1;
  // Fibonacci hashing: the top bits of the product mix every key bit.
  uint32_t slot = (held * 0x9E3779B1u) >> (32 - bits);
  while (slots[slot] != held && slots[slot] != 0) slot = (slot + 1) & mask;
  if (slots[slot] != 0) return false;
  slots[slot] = held;
  return true;
}

void mark(uint64_t* seen, uint32_t key) {
  seen[key >> 6] |= uint64_t{1} << (key & 63u);
}

int32_t count_in_bit_map(const uint8_t* source, int32_t width, int32_t height,
                         const WorkingMemory& memory) {
  constexpr std::size_t kWords = (std::size_t{1} << 24) / 64;
  ZeroedTable<uint64_t> seen = allocate_zeroed_table<uint64_t>(memory, kWords);
  if (!seen) return 0;
  const int64_t stride = dib_stride(width, 24);
  for (int32_t row = 0; row < height; ++row) {
    const uint8_t* pixel = source + dib_row_offset(row, stride);
    int32_t x = 0;
    // The byte after the last pixel of a row may lie past the picture.
    for (; x + 2 < width; x += 2, pixel += 6) {
      mark(seen.get(), color_key_of_inner_pixel(pixel));
      mark(seen.get(), color_key_of_inner_pixel(pixel + 3));
    }
    for (; x < width; ++x, pixel += 3) mark(seen.get(), color_key_at(pixel));
  }
  // Counting the marks once at the end keeps the test of each old mark out
  // of the loop over the pixels.
  int64_t count = 0;
  for (std::size_t w = 0; w < kWords; ++w) count += std::popcount(seen[w]);
  return static_cast<int32_t>(count);
}

int32_t count_in_hash_set(const uint8_t* source, int32_t width, int32_t height,
                          const WorkingMemory& memory) {
  // At least twice as many slots as pixels.
  int bits = 4;
  while ((int64_t{1} << bits) < 2 * int64_t{width} * height) ++bits;
  ZeroedTable<uint32_t> slots =
      allocate_zeroed_table<uint32_t>(memory, std::size_t{1} << bits);
  if (!slots) return 0;
  const int64_t stride = dib_stride(width, 24);
  int32_t count = 0;
  for (int32_t row = 0; row < height; ++row) {
    const uint8_t* pixel = source + dib_row_offset(row, stride);
    for (int32_t x = 0; x < width; ++x, pixel += 3) {
      if (add_to_set(slots.get(), bits, color_key_at(pixel) + 1)) ++count;
    }
  }
  return count;
}

}  // namespace

int32_t count_colors(const uint8_t* source, int32_t width, int32_t height,
                     const WorkingMemory& memory) {
  const auto size = check_picture(source, width, height);
  if (!size) return 0;
  return size->pixel_count() <= kMostHashedPixels
             ? count_in_hash_set(source, width, height, memory)
             : count_in_bit_map(source, width, height, memory);
}

int32_t collect_palette(const uint8_t* source, int32_t width, int32_t height,
                        uint32_t* colors) {
  if (!check_picture(source, width, height) || colors == nullptr) return 0;
  // The colours are gathered here and copied out at the end, so the caller's
  // array is only ever written, and only in the slots the call fills.
  std::array<uint32_t, 256> found;
  int32_t filled = 0;
  // The same colours in a set of twice as many slots, so that a pixel of a
  // colour not held right before it costs a probe or two, not a look
  // through every colour found.
  constexpr int kSetBits = 9;
  std::array<uint32_t, std::size_t{1} << kSetBits> held{};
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
      if (!add_to_set(held.data(), kSetBits, key + 1)) continue;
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
