#include "palette/palette_mapping.h"

#if KVO_HAVE_AVX2_KERNELS

#include <immintrin.h>

#include <algorithm>

#include "frame/vector_idioms_avx2.h"
#include "palette/candidate_cells_avx2.h"

namespace kvo {
namespace {

// The colour keys of eight 3-byte pixels from `pixels`, reading only their
// 24 bytes: the first four from the lower 16 bytes, the last four from the
// 16 from byte 8.
KVO_TARGET_AVX2 __m256i keys_of_eight(const uint8_t* pixels) {
  const __m256i bytes = _mm256_loadu2_m128i(
      reinterpret_cast<const __m128i*>(pixels + 8),
      reinterpret_cast<const __m128i*>(pixels));
  const __m256i spread = _mm256_setr_epi8(
      0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1,  //
      4, 5, 6, -1, 7, 8, 9, -1, 10, 11, 12, -1, 13, 14, 15, -1);
  return _mm256_shuffle_epi8(bytes, spread);
}

}  // namespace

// A stretch of the row at a time, in two passes. The first gathers the
// answers of eight pixels at a time without a branch on them, so that the
// loads of far cube words and blocks overlap instead of each holding up the
// next, and notes the groups with lanes the cells do not know yet; the
// second settles those lanes. The last few pixels go one by one.
KVO_TARGET_AVX2 void map_palette_row_avx2(const uint8_t* source_row,
                                          uint8_t* index_row, int32_t width,
                                          CandidateCells& cells) {
  constexpr int32_t kGroups = 32;
  alignas(32) uint32_t keys[8 * kGroups];
  int32_t unsettled_at[kGroups];
  int unsettled_lanes[kGroups];
  const int32_t whole = width & ~7;
  for (int32_t first = 0; first < whole; first += 8 * kGroups) {
    const int32_t groups = std::min(kGroups, (whole - first) / 8);
    int32_t noted = 0;
    for (int32_t g = 0; g < groups; ++g) {
      const int32_t x = first + 8 * g;
      uint32_t* group_keys = keys + 8 * g;
      _mm256_store_si256(reinterpret_cast<__m256i*>(group_keys),
                         keys_of_eight(source_row + 3 * int64_t{x}));
      int unsettled = 0;
      _mm_storel_epi64(reinterpret_cast<__m128i*>(index_row + x),
                       low_bytes_of_eight_avx2(gathered_nearest_of_eight_avx2(
                           group_keys, cells, unsettled)));
      unsettled_at[noted] = g;
      unsettled_lanes[noted] = unsettled;
      noted += unsettled != 0 ? 1 : 0;
    }
    for (int32_t n = 0; n < noted; ++n) {
      const int32_t g = unsettled_at[n];
      for (int lane = 0; lane < 8; ++lane) {
        if ((unsettled_lanes[n] >> lane & 1) != 0) {
          index_row[first + 8 * g + lane] =
              settled_nearest_avx2(keys[8 * g + lane], cells);
        }
      }
    }
  }
  map_pixels_one_by_one<nearest_in_list_avx2>(source_row, index_row, whole,
                                              width, cells);
}

const PaletteMappingKernels kPaletteMappingAvx2 = {&map_palette_row_avx2,
                                                   &nearest_palette_index_avx2};

}  // namespace kvo

#endif
