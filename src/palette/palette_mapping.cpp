#include "palette/palette_mapping.h"

#include <array>
#include <cstring>

#include "frame/argument_checks.h"
#include "frame/slice_walk.h"
#include "kvoDither.h"
#include "palette/colour_batches.h"
#include "palette/dib_layout.h"
#include "palette/palette_cache.h"

namespace kvo {
namespace {

// A row of a call over few pixels, pixel by pixel through the cache. A pixel
// of the same colour as the one before it takes the same index at once.
void map_row_through_cache(const uint8_t* source_row, uint8_t* index_row,
                           int32_t width, PaletteCache& cache,
                           const ActivePalette& palette,
                           NearestPaletteSearch search) {
  uint32_t previous_key = ~0u;  // no colour key: the first pixel is looked up
  uint8_t index = 0;
  for (int32_t x = 0; x < width; ++x) {
    const uint32_t key = color_key_at(source_row + 3 * int64_t{x});
    if (key != previous_key) {
      uint16_t& entry = cache.hashed_entry(key);
      if (entry == 0) {
        entry = static_cast<uint16_t>(
            search(palette, static_cast<int>(key >> 16),
                   static_cast<int>((key >> 8) & 0xFFu),
                   static_cast<int>(key & 0xFFu)) +
            1);
      }
      index = static_cast<uint8_t>(entry - 1);
      previous_key = key;
    }
    index_row[x] = index;
  }
}

// From this many pixels on, a call over few pixels on a processor with a
// batch search twin searches them all before it writes a row, in batches of
// colours close together, when its first pixels are mostly of distinct
// colours. A picture of fewer colours goes through the cache, which
// searches each colour once, as does the reference, colour by colour.
constexpr int64_t kLeastBatchedPixels = 1024;
static_assert(kMostCachedPixels <= kMostBatchedColours);

// Whether more than half of the first 256 pixels from first_row on (the
// call has at least that many) differ in colour from every one before them:
// then a search per pixel costs less than a cache lookup per pixel and a
// search per colour.
template <typename SourceRow>
bool mostly_distinct(const SourceRow& source_row, int32_t first_row,
                     int32_t width) {
  constexpr int kSampled = 256;
  // The sampled keys + 1 (0 for a free slot), hashed into twice as many
  // slots as there are samples.
  std::array<uint32_t, 2 * kSampled> held{};
  int sampled = 0;
  int distinct = 0;
  for (int32_t row = first_row; sampled < kSampled; ++row) {
    const uint8_t* pixels = source_row(row);
    for (int32_t x = 0; x < width && sampled < kSampled; ++x, ++sampled) {
      const uint32_t key = color_key_at(pixels + 3 * int64_t{x});
      uint32_t slot = (key * 0x9E3779B1u) >> 23;
      while (held[slot] != 0 && held[slot] != key + 1) {
        slot = (slot + 1) % held.size();
      }
      if (held[slot] == 0) {
        held[slot] = key + 1;
        ++distinct;
      }
    }
  }
  return distinct > kSampled / 2;
}

}  // namespace

void map_palette_row_scalar(const uint8_t* source_row, uint8_t* index_row,
                            int32_t width, CandidateCells& cells) {
  map_pixels_one_by_one<nearest_in_list>(source_row, index_row, 0, width,
                                         cells);
}

const PaletteMappingKernels kPaletteMappingScalar = {&map_palette_row_scalar,
                                                     &nearest_palette_index};

int32_t map_to_palette(const uint8_t* source, uint8_t* indices, int32_t width,
                       int32_t height, int32_t palette_count,
                       const uint8_t* palette, int32_t start_row,
                       TickSource ticks, const WorkingMemory& memory) {
  const auto size = check_picture(source, width, height);
  if (!size || indices == nullptr || palette == nullptr) return 0;
  if (palette_count < 1 || palette_count > 256) return 0;
  if (start_row < 0 || start_row >= height) return 0;

  const ActivePalette active = load_active_palette(palette, palette_count);
  const PaletteMappingKernels& kernels = choose_kernels(kPaletteMappingFamily);
  const int64_t source_stride = dib_stride(width, 24);
  const int64_t index_stride = dib_stride(width, 8);
  const auto source_row = [&](int32_t row) {
    return source + dib_row_offset(row, source_stride);
  };
  const auto index_row = [&](int32_t row) {
    return indices + dib_row_offset(row, index_stride);
  };
  // The walk starts its timer after the tables have been allocated, so that
  // the allocation does not eat into the first second. The rows from
  // start_row on bound the pixels, and the colours, this call can meet.
  const int64_t pixels = int64_t{height - start_row} * width;
  const ColourBatchKernels* batches =
      pixels >= kLeastBatchedPixels && pixels <= kMostCachedPixels
          ? &choose_kernels(kColourBatchFamily)
          : nullptr;
  if (pixels <= kMostCachedPixels &&
      (batches == nullptr || batches == &kColourBatchScalar ||
       !mostly_distinct(source_row, start_row, width))) {
    std::optional<PaletteCache> cache = PaletteCache::prepare(pixels, memory);
    if (!cache) return 0;
    return walk_rows(start_row, height, ticks, [&](int32_t row) {
      map_row_through_cache(source_row(row), index_row(row), width, *cache,
                            active, kernels.nearest);
    });
  }
  if (batches != nullptr) {
    // The colour of each pixel from start_row on, its index, and the
    // search's scratch.
    const auto key_words = static_cast<std::size_t>((pixels + 1) / 2);
    const auto index_words = static_cast<std::size_t>((pixels + 7) / 8);
    const WorkingTable<uint64_t> tables = allocate_working_table<uint64_t>(
        memory,
        key_words + index_words +
            static_cast<std::size_t>(colour_batch_scratch_words(pixels)));
    if (!tables) return 0;
    auto* keys = reinterpret_cast<uint32_t*>(tables.get());
    auto* nearest = reinterpret_cast<uint8_t*>(tables.get() + key_words);
    for (int32_t row = start_row; row < height; ++row) {
      const uint8_t* pixel = source_row(row);
      uint32_t* row_keys = keys + int64_t{row - start_row} * width;
      for (int32_t x = 0; x + 1 < width; ++x) {
        row_keys[x] = color_key_of_inner_pixel(pixel + 3 * int64_t{x});
      }
      row_keys[width - 1] = color_key_at(pixel + 3 * int64_t{width - 1});
    }
    batches->search(active, keys, pixels, nearest,
                    tables.get() + key_words + index_words);
    return walk_rows(start_row, height, ticks, [&](int32_t row) {
      std::memcpy(index_row(row), nearest + int64_t{row - start_row} * width,
                  static_cast<std::size_t>(width));
    });
  }
  std::optional<CandidateCells> cells = CandidateCells::prepare(active, memory);
  if (!cells) return 0;
  return walk_rows(start_row, height, ticks, [&](int32_t row) {
    kernels.map_row(source_row(row), index_row(row), width, *cells);
  });
}

}  // namespace kvo

KVO_API int32_t VRAMCopyPalMode(const uint8_t* source, uint8_t* indices,
                                int32_t width, int32_t height,
                                int32_t paletteCount, const uint8_t* palette,
                                int32_t startRow) noexcept {
  return kvo::map_to_palette(source, indices, width, height, paletteCount,
                             palette, startRow, kvo::steady_tick_source(),
                             kvo::heap_working_memory());
}
