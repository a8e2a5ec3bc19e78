/*
 * Diffuses a picture onto a palette of up to 256 entries, one slice per call. The entry routine
 * checks the arguments, builds the cache, the candidate cells and the plan, and hands them to a
 * walk that runs the chosen kernels by row or by band. The row kernels look up one pixel at a time
 * through the cache; the band kernel looks up eight lanes straight from the cells. Both write to
 * the same index plane, and what they return for a pixel is what its error is measured against.
 */
#include "reduce/palette_diffusion.h"

#include <array>
#include <cstddef>
#include <optional>

#include "frame/slice_walk.h"
#include "palette/palette_mapping.h"
#include "reduce/exact_diffusion_avx2.h"
#include "reduce/exact_diffusion_band_avx2.h"
#include "reduce/held_cell_answers_avx2.h"

namespace kvo {
namespace {

// The pixel's nearest entry, through the cache in front of the candidate
// cells. The index goes to the plane, the entry's colour under the pixel's
// own alpha byte into the picture.
template <auto search>
struct PaletteQuantiser {
  PaletteTarget& target;

  // The alpha byte has to go before the look-up: the cache compares a slot's low 24 bits with the
  // whole key, and stores the index in the eight bits above. With alpha left in, no look-up would
  // hit and the stored index would be mixed with it.
  uint32_t operator()(uint32_t pixel, int32_t at) const {
    const NearestEntryCache::Found found = target.cache.nearest<search>(
        pixel & ~kAlphaMask, target.cells, target.entries);
    if (target.indices != nullptr) target.indices[at] = found.index;
    return (pixel & kAlphaMask) | found.colour;
  }
};

void diffuse_palette_row(uint32_t* pixels, const PictureSize& size,
                         int32_t row, int32_t done,
                         const OptionDiffusionPlan& plan,
                         const DiffusionErrors& errors,
                         PaletteTarget& target) {
  PaletteQuantiser<nearest_in_list> quantise{target};
  diffuse_option_row(pixels, size, row, done, plan, errors, quantise);
}

#if KVO_HAVE_AVX2_KERNELS
KVO_TARGET_AVX2 void diffuse_palette_row_avx2(
    uint32_t* pixels, const PictureSize& size, int32_t row, int32_t done,
    const OptionDiffusionPlan& plan, const DiffusionErrors& errors,
    PaletteTarget& target) {
  PaletteQuantiser<nearest_in_list_avx2> quantise{target};
  diffuse_option_row_avx2(pixels, size, row, done, plan, errors, quantise);
}

// The low byte of each of eight lanes, in lane order.
KVO_TARGET_AVX2 inline __m128i low_bytes_of(__m256i lanes) {
  const __m256i bytes = _mm256_shuffle_epi8(
      lanes, _mm256_setr_epi8(0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                              -1, -1, -1, 0, 4, 8, 12, -1, -1, -1, -1, -1, -1,
                              -1, -1, -1, -1, -1, -1));
  return _mm_unpacklo_epi32(_mm256_castsi256_si128(bytes),
                            _mm256_extracti128_si256(bytes, 1));
}

// The nearest entries of eight lanes straight from the cells, the opaque
// lanes' indices to the band's. The cache the rows go through is left out:
// the colours a band meets on a photograph missed it on most lanes (seven
// in ten onto 256 colours, five in ten onto 16), so that its look-up only
// lengthened the step's path to the cells' tables.
struct PaletteLaneQuantiser {
  PaletteTarget& target;

  template <typename Domain>
  KVO_TARGET_AVX2 __m256i quantise(const ChannelLanes& bytes,
                                   __m256i opaque, const Domain& domain,
                                   uint8_t* step_indices,
                                   ChannelLanes& reached) const {
    // Each lane must hold 0 to 255, or it would spill into the next channel. Bytes 0x10, 0x20 and
    // 0x30 in channels 0, 1 and 2 make the key 0x302010.
    const __m256i keys = _mm256_or_si256(
        _mm256_or_si256(bytes[0].lanes, _mm256_slli_epi32(bytes[1].lanes, 8)),
        _mm256_slli_epi32(bytes[2].lanes, 16));
    __m256i indices;
    const __m256i colours = nearest_entries_of_cells_avx2<nearest_in_list_avx2>(
        target.cells, keys, opaque, target.entries, indices);
    for (std::size_t c = 0; c < 3; ++c) {
      reached[c].lanes = domain.of_bytes(_mm256_and_si256(
          _mm256_srli_epi32(colours, static_cast<int>(8 * c)),
          _mm256_set1_epi32(0xFF)));
    }
    // Eight bytes are read, blended and written back, so all eight must lie within the caller's
    // buffer. Lanes that are not opaque get their old byte again, which keeps their indices as
    // they were.
    if (target.indices != nullptr) {
      auto* const to = reinterpret_cast<__m128i*>(step_indices);
      _mm_storel_epi64(to, _mm_blendv_epi8(_mm_loadl_epi64(to),
                                           low_bytes_of(indices),
                                           low_bytes_of(opaque)));
    }
    return colours;
  }
};

KVO_TARGET_AVX2 void diffuse_palette_band_avx2(
    uint32_t* pixels, const PictureSize& size, int32_t first_row,
    const OptionDiffusionPlan& plan, const DiffusionErrors& errors,
    const ExactBandRows& band, PaletteTarget& target, RowEnd row_end) {
  // Whole steps of eight lanes go through the first quantiser, which bypasses the cache, and
  // single pixels through the second, which uses it. Both borrow the one target.
  PaletteLaneQuantiser lane_quantise{target};
  PaletteQuantiser<nearest_in_list_avx2> quantise{target};
  diffuse_option_band_avx2(pixels, size, first_row, plan, errors, band,
                           target.indices, lane_quantise, quantise, row_end);
}
#endif

}  // namespace

// The null band makes diffuse_onto_palette skip the band rows, so the walk goes row by row.
const PaletteDiffusionKernels kPaletteDiffusionScalar{diffuse_palette_row,
                                                     nullptr};
#if KVO_HAVE_AVX2_KERNELS
const PaletteDiffusionKernels kPaletteDiffusionAvx2{diffuse_palette_row_avx2,
                                                   diffuse_palette_band_avx2};
#endif

// Every refusal returns 0 before begin_call and the walk, so a refused call has not begun its
// error buffer or diffused a row. The limit of 256 entries keeps each index within the byte it is
// stored in.
int32_t diffuse_onto_palette(uint32_t* pixels, int32_t width, int32_t height,
                             const uint32_t* palette, int32_t palette_count,
                             int32_t kernel, uint32_t options, int32_t strength,
                             uint8_t* indices, int32_t* errors, int32_t start,
                             TickSource ticks,
                             const WorkingMemory& memory,
                             const PaletteDiffusionKernels& kernels) {
  DiffusionSettings settings{};
  if (!read_diffusion_settings(kernel, options, strength, settings)) return 0;
  const auto picture = check_sliced_picture(pixels, width, height, start);
  if (!picture || errors == nullptr ||
      !diffusion_error_count(width, kernel) || palette == nullptr ||
      palette_count < 1 || palette_count > 256) {
    return 0;
  }
  // Sized by the pixels still to do: 1000 left give 1024 slots. A new cache for each call also
  // means that an answer found for one palette is never met under another.
  std::optional<NearestEntryCache> cache = NearestEntryCache::prepare(
      int64_t{picture->size.pixel_count()} - start, memory);
  if (!cache) return 0;
  const ActivePalette active = load_active_palette_words(palette, palette_count);
  std::optional<CandidateCells> cells = CandidateCells::prepare(active, memory);
  if (!cells) return 0;
  const OptionDiffusionPlan plan = make_option_plan(settings);
  std::optional<ExactBandRows> band;
  // Band rows are prepared only where the kernels have a band and the plan and size suit it. If
  // their memory then cannot be had, the call ends with 0 and does not fall back to single rows.
  if (kernels.band != nullptr && ExactBandRows::suits(plan, picture->size)) {
    band = ExactBandRows::prepare(plan, picture->size, indices != nullptr,
                                  memory);
    if (!band) return 0;
  }
  const DiffusionErrors run_errors(errors, width, plan.error_rows);
  run_errors.begin_call(start);
  // Holds references to the locals above, which therefore have to outlive the walk.
  PaletteTarget target{active, palette, *cells, *cache, indices};
  return walk_option_kernels(pixels, *picture, ticks, band ? &*band : nullptr,
                             kernels, plan, run_errors, target);
}

}  // namespace kvo
