#pragma once

#include <array>
#include <cstdint>

#include "frame/kernel_choice.h"
#include "frame/slice_timer.h"
#include "frame/working_memory.h"
#include "palette/candidate_cells.h"

namespace kvo {

// The threshold dithers onto a palette (ordered, blue noise, random) share
// one walk: each pixel's colour is moved by its threshold's offset, channel
// by channel and held to 0 .. 255 (palette/threshold_offsets.h), and then
// becomes the nearest palette entry. They differ only in where the offsets
// come from. A row is worked a stretch of pixels at a time.
inline constexpr int32_t kThresholdStretch = 256;

struct ThresholdStretch {
  // Each pixel's offset as bytes to add and to take away, saturating, where
  // the offsets are worked out pixel by pixel.
  alignas(32) std::array<uint32_t, kThresholdStretch> up;
  alignas(32) std::array<uint32_t, kThresholdStretch> down;
  // The colour key (0x00RRGGBB) each pixel is moved to.
  alignas(32) std::array<uint32_t, kThresholdStretch> keys;
};

// Where a stretch's offsets lie: the stretch's own up and down, or a table
// of them worked out once a call.
struct ThresholdSteps {
  const uint32_t* up;
  const uint32_t* down;
};

// One pixel's moved colour: up added and down taken away, byte by byte, each
// held to 0 .. 255; the alpha byte is dropped.
constexpr uint32_t stepped_key(uint32_t pixel, uint32_t up, uint32_t down) {
  uint32_t key = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const uint32_t v = (pixel >> shift) & 0xFFu;
    const uint32_t raised = v + ((up >> shift) & 0xFFu);
    const uint32_t held = raised > 0xFFu ? 0xFFu : raised;
    const uint32_t fall = (down >> shift) & 0xFFu;
    key |= (held > fall ? held - fall : 0u) << shift;
  }
  return key;
}

// The threshold pass over `count` pixels: keys from pixels and their steps.
using ThresholdPass = void (*)(const uint32_t* pixels, ThresholdSteps steps,
                               uint32_t* keys, int32_t count);

// What the nearest entries are taken from in one call.
struct ThresholdTarget {
  std::array<uint32_t, 256> colors;  // each entry's 0x00RRGGBB
  CandidateCells* cells;
};

// Every visible pixel of the stretch becomes its alpha byte and the colour
// of the entry nearest its key, and writes that entry's index to `indices`
// unless it is null; transparent pixels and their index bytes stay.
using ResolvePass = void (*)(uint32_t* pixels, uint8_t* indices,
                             const uint32_t* keys, int32_t count,
                             ThresholdTarget& target);

// A visible pixel takes its alpha byte and the colour of entry `index`,
// and `index_byte` (unless null) the index; a transparent pixel and its
// index byte stay.
inline void write_entry(uint32_t& pixel, uint8_t* index_byte, uint8_t index,
                        const ThresholdTarget& target) {
  if ((pixel & 0xFF000000u) == 0) return;
  pixel = (pixel & 0xFF000000u) | target.colors[index];
  if (index_byte != nullptr) *index_byte = index;
}

// The resolve pass one pixel at a time, through the list search each
// kernel table brings: most colours lie in a cube with one sole nearest
// entry, and the others find their answer in the cube's block.
template <auto search>
void resolve_threshold_keys(uint32_t* pixels, uint8_t* indices,
                            const uint32_t* keys, int32_t count,
                            ThresholdTarget& target) {
  for (int32_t i = 0; i < count; ++i) {
    if ((pixels[i] & 0xFF000000u) == 0) continue;
    const uint8_t index = target.cells->nearest_of_key<search>(keys[i]);
    write_entry(pixels[i], indices == nullptr ? nullptr : indices + i, index,
                target);
  }
}

struct PaletteThresholdKernels {
  ThresholdPass threshold;
  ResolvePass resolve;
};

void threshold_pass_scalar(const uint32_t* pixels, ThresholdSteps steps,
                         uint32_t* keys, int32_t count);
extern const PaletteThresholdKernels kPaletteThresholdScalar;
#if KVO_HAVE_AVX2_KERNELS
void threshold_pass_avx2(const uint32_t* pixels, ThresholdSteps steps,
                         uint32_t* keys, int32_t count);
extern const PaletteThresholdKernels kPaletteThresholdAvx2;
#endif
#if KVO_HAVE_NEON_KERNELS
void threshold_pass_neon(const uint32_t* pixels, ThresholdSteps steps,
                         uint32_t* keys, int32_t count);
extern const PaletteThresholdKernels kPaletteThresholdNeon;
#endif

inline constexpr KernelFamily<PaletteThresholdKernels> kPaletteThresholdFamily{
    &kPaletteThresholdScalar, KVO_AVX2_TWIN(kPaletteThresholdAvx2),
    KVO_NEON_TWIN(kPaletteThresholdNeon)};

// Up to this many entries (the matrix's rows times its width and a stretch
// more), a call works out every cell's offset once; a larger matrix has
// each pixel's offset worked out where it is needed.
inline constexpr int64_t kMostTabledEntries = int64_t{1} << 18;

// kvoOrderedPalette, kvoBNoisePalette and kvoRandomPalette with their clock
// and working memory passed in.
int32_t ordered_palette(uint32_t* pixels, int32_t width, int32_t height,
                        const uint32_t* palette, int32_t palette_count,
                        const int32_t* matrix, int32_t matrix_width,
                        int32_t matrix_height, int32_t spread, uint8_t* indices,
                        int32_t start, TickSource ticks,
                        const WorkingMemory& memory);
int32_t blue_noise_palette(uint32_t* pixels, int32_t width, int32_t height,
                           const uint32_t* palette, int32_t palette_count,
                           const uint32_t* noise, int32_t noise_width,
                           int32_t noise_height, int32_t spread,
                           uint8_t* indices, int32_t start, TickSource ticks,
                           const WorkingMemory& memory);
int32_t random_palette(uint32_t* pixels, int32_t width, int32_t height,
                       const uint32_t* palette, int32_t palette_count,
                       uint32_t seed, int32_t spread, uint8_t* indices,
                       int32_t start, TickSource ticks,
                       const WorkingMemory& memory);

}  // namespace kvo
