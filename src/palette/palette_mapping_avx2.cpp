#include "palette/palette_mapping.h"

#if KVO_HAVE_AVX2_KERNELS

#include <immintrin.h>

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

// The low byte of each of eight lanes, as eight bytes.
KVO_TARGET_AVX2 __m128i low_bytes_of_eight(__m256i lanes) {
  const __m256i low_bytes = _mm256_setr_epi8(
      0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 4, 8, 12,
      -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m256i packed = _mm256_shuffle_epi8(lanes, low_bytes);
  return _mm_unpacklo_epi32(_mm256_castsi256_si128(packed),
                            _mm256_extracti128_si256(packed, 1));
}

}  // namespace

// Eight pixels a vector through the threshold dithers' resolve, the last
// few one by one.
KVO_TARGET_AVX2 void map_palette_row_avx2(const uint8_t* source_row,
                                          uint8_t* index_row, int32_t width,
                                          CandidateCells& cells) {
  alignas(32) uint32_t keys[8];
  int32_t x = 0;
  for (; x + 8 <= width; x += 8) {
    _mm256_store_si256(reinterpret_cast<__m256i*>(keys),
                       keys_of_eight(source_row + 3 * int64_t{x}));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(index_row + x),
                     low_bytes_of_eight(nearest_of_eight_avx2(keys, cells)));
  }
  map_pixels_one_by_one<nearest_in_list_avx2>(source_row, index_row, x, width,
                                              cells);
}

const PaletteMappingKernels kPaletteMappingAvx2 = {&map_palette_row_avx2,
                                                   &nearest_palette_index_avx2};

}  // namespace kvo

#endif
