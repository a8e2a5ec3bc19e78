// Fuzzes kvoBuildPalette. Each input decodes to one call: its sizes, its
// `colors`, whether the palette is null, and the picture, painted from the
// input or, now and then, from a hash of the pixel index, so that pictures
// of more than 65536 colours take the path through the cells too.
// On every run:
//   - a refused call returns 0 and leaves the palette and the picture byte
//     for byte as they were;
//   - an accepted call returns 1 to `colors` entries, leaves the slots past
//     them as they were, gives each colour once, dark to light, with a top
//     byte of 0, every entry within the range of the visible colours in each
//     channel; a picture of no more colours than `colors` gets exactly its
//     colours;
//   - the refinement never raises the error of the median cut's entries;
//   - the result is the same through the scalar search as through the one
//     the export chose, and with the processor's features masked.
// Hashed pictures ask for at most 16 colours and check the scalar search
// alone, so that their runs stay short.
#include <algorithm>
#include <array>
#include <cstdint>
#include <set>
#include <vector>

#include "frame/cpu_features.h"
#include "frame/working_memory.h"
#include "fuzz_check.h"
#include "input_bytes.h"
#include "kvoDither.h"
#include "palette/color_points.h"
#include "palette/kmeans_refinement.h"
#include "palette/median_cut_boxes.h"
#include "palette/nearest_palette.h"
#include "palette/palette_builder.h"

namespace kvo::fuzz {
namespace {

constexpr uint32_t kUnwritten = 0xA5A5A5A5u;
constexpr int64_t kMostPixels = 1 << 18;

uint32_t mixed(uint32_t index, uint32_t seed) {
  uint32_t h = index * 0x9E3779B1u ^ seed;
  h ^= h >> 15;
  h *= 0x85EBCA77u;
  h ^= h >> 13;
  return h;
}

struct Call {
  int32_t width;
  int32_t height;
  int32_t colors;
  bool null_palette;
};

int run_one(const uint8_t* data, std::size_t size) {
  InputBytes in(data, size);
  Call c{fuzzed_size(in, 64), fuzzed_size(in, 64), 0, false};
  const uint8_t colors_choice = in.u8();
  c.colors = colors_choice < 240 ? 1 + colors_choice % 256
                                 : in.one_of<int32_t>({0, -1, 257, INT32_MIN});
  c.null_palette = in.u8() == 0xFF;
  const bool hashed = (in.u8() & 31) == 0;
  if (hashed && c.width >= 1 && c.height >= 1) {
    // Cells cost a sort of up to 65536 points per cut under the sanitizers:
    // few colours keep such a run within a few seconds.
    c.width = 260;
    c.height = 260;
    if (c.colors >= 1 && c.colors <= 256) c.colors = 1 + c.colors % 16;
  }
  const int64_t pixel_count =
      c.width >= 1 && c.height >= 1 ? int64_t{c.width} * c.height : 0;
  // A picture too large to hold is only handed over for its refusal.
  const bool held = pixel_count > 0 && pixel_count <= kMostPixels;
  std::vector<uint32_t> pixels(held ? size_t(pixel_count) : 1, 0xFF000000u);
  if (held) {
    if (hashed) {
      const uint32_t seed = in.u32();
      for (size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = mixed(uint32_t(i), seed) | 0x01000000u;
      }
      // The input's bytes clear some alphas.
      for (size_t i = 0; i < pixels.size() && in.left() > 0; ++i) {
        if (in.u8() == 0) pixels[i] &= 0xFFFFFFu;
      }
    } else {
      in.fill(pixels.data(), pixels.size() * sizeof(uint32_t));
    }
  }
  bool visible = false;
  // Hashed pictures hold more colours than any palette: no set of them.
  std::set<uint32_t> distinct;
  uint32_t least[3] = {255, 255, 255};
  uint32_t most[3] = {0, 0, 0};
  if (held) {
    for (uint32_t pixel : pixels) {
      if ((pixel >> 24) == 0) continue;
      visible = true;
      if (!hashed) distinct.insert(pixel & 0xFFFFFF);
      for (int ch = 0; ch < 3; ++ch) {
        least[ch] = std::min(least[ch], channel_of(pixel, ch));
        most[ch] = std::max(most[ch], channel_of(pixel, ch));
      }
    }
  }
  const bool refused_early = pixel_count > INT32_MAX || c.colors < 1 ||
                             c.colors > 256 || c.null_palette;
  // A picture too large to hold is only handed over when it is refused
  // before any pixel is read.
  if (!held && pixel_count > 0 && !refused_early) return 0;
  const std::vector<uint32_t> before = pixels;
  std::array<uint32_t, 257> palette;
  palette.fill(kUnwritten);
  const int32_t result =
      kvoBuildPalette(pixels.data(), c.width, c.height, c.colors,
                      c.null_palette ? nullptr : palette.data());
  KVO_FUZZ_CHECK(pixels == before);
  if (refused_early || !visible) {
    KVO_FUZZ_CHECK(result == 0);
    KVO_FUZZ_CHECK(std::all_of(palette.begin(), palette.end(),
                               [](uint32_t s) { return s == kUnwritten; }));
    return 0;
  }
  KVO_FUZZ_CHECK(result >= 1 && result <= c.colors);
  KVO_FUZZ_CHECK(std::all_of(palette.begin() + result, palette.end(),
                             [](uint32_t s) { return s == kUnwritten; }));
  for (int32_t k = 0; k < result; ++k) {
    const uint32_t entry = palette[size_t(k)];
    KVO_FUZZ_CHECK(entry >> 24 == 0);
    if (k > 0) KVO_FUZZ_CHECK(darker_entry(palette[size_t(k - 1)], entry));
    for (int ch = 0; ch < 3; ++ch) {
      KVO_FUZZ_CHECK(channel_of(entry, ch) >= least[ch] &&
                     channel_of(entry, ch) <= most[ch]);
    }
  }
  if (!hashed && distinct.size() <= size_t(c.colors)) {
    KVO_FUZZ_CHECK(std::set<uint32_t>(palette.begin(),
                                      palette.begin() + result) == distinct);
  }

  // The same through the scalar search, and with the features masked.
  std::array<uint32_t, 256> again{};
  KVO_FUZZ_CHECK(build_palette(pixels.data(), c.width, c.height, c.colors,
                               again.data(), &nearest_palette_index,
                               heap_working_memory()) == result);
  KVO_FUZZ_CHECK(std::equal(again.begin(), again.begin() + result,
                            palette.begin()));
  if (cpu_features() != 0 && !hashed) {
    const ScopedCpuFeatureMask scalar_only(cpu_features());
    again.fill(0);
    KVO_FUZZ_CHECK(kvoBuildPalette(pixels.data(), c.width, c.height,
                                   c.colors, again.data()) == result);
    KVO_FUZZ_CHECK(std::equal(again.begin(), again.begin() + result,
                              palette.begin()));
  }

  // The refinement never raises the cut's error.
  ColorPoints points;
  KVO_FUZZ_CHECK(gather_color_points(pixels.data(), int32_t(pixels.size()),
                                     heap_working_memory(), points));
  if (points.count > c.colors && !hashed) {
    std::array<uint32_t, 256> entries{};
    const int32_t boxes = cut_into_boxes(points.points.get(), points.count,
                                         c.colors, heap_working_memory(),
                                         entries.data());
    KVO_FUZZ_CHECK(boxes >= 1);
    const uint64_t cut = mapping_error(points.points.get(), points.count,
                                       entries.data(), boxes,
                                       &nearest_palette_index);
    KVO_FUZZ_CHECK(refine_by_kmeans(points.points.get(), points.count,
                                    entries.data(), boxes,
                                    &nearest_palette_index,
                                    heap_working_memory()));
    KVO_FUZZ_CHECK(mapping_error(points.points.get(), points.count,
                                 entries.data(), boxes,
                                 &nearest_palette_index) <= cut);
  }
  return 0;
}

}  // namespace
}  // namespace kvo::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  return kvo::fuzz::run_one(data, size);
}
