#include "palette/palette_mapping.h"

#if KVO_HAVE_AVX2_KERNELS

#include <immintrin.h>

#include <algorithm>

#include "palette/candidate_cells_avx2.h"
#include "palette/dib_layout.h"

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

// A stretch of the row at a time: its colour keys, eight pixels a vector
// and the last few one by one, then their nearest entries.
KVO_TARGET_AVX2 void map_palette_row_avx2(const uint8_t* source_row,
                                          uint8_t* index_row, int32_t width,
                                          CandidateCells& cells) {
  constexpr int32_t kStretch = 256;
  alignas(32) uint32_t keys[kStretch];
  for (int32_t first = 0; first < width; first += kStretch) {
    const int32_t count = std::min(kStretch, width - first);
    const uint8_t* pixels = source_row + 3 * int64_t{first};
    const int32_t whole = count & ~7;
    for (int32_t x = 0; x < whole; x += 8) {
      _mm256_store_si256(reinterpret_cast<__m256i*>(keys + x),
                         keys_of_eight(pixels + 3 * x));
    }
    for (int32_t x = whole; x < count; ++x) {
      keys[x] = color_key_at(pixels + 3 * x);
    }
    nearest_of_keys_avx2(keys, index_row + first, count, cells);
  }
}

const PaletteMappingKernels kPaletteMappingAvx2 = {&map_palette_row_avx2,
                                                   &nearest_palette_index_avx2};

}  // namespace kvo

#endif
