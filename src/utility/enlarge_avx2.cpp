#include "utility/enlarge.h"

#if KVO_HAVE_AVX2_KERNELS

#include <immintrin.h>

#include <cassert>

namespace kvo {

namespace {

// Factors up to 8: eight source pixels make `factor` whole vectors of
// output, lane j of vector k taking source pixel (8k + j) / factor.
KVO_TARGET_AVX2 int32_t enlarge_by_permutes(const uint32_t* source,
                                            int32_t count, int32_t factor,
                                            uint32_t* destination) {
  __m256i picks[8];
  for (int32_t k = 0; k < factor; ++k) {
    // An unaligned load: GCC cannot align the stack to 32 bytes on Win64.
    int32_t lanes[8];
    for (int32_t j = 0; j < 8; ++j) lanes[j] = (8 * k + j) / factor;
    picks[k] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lanes));
  }
  int32_t x = 0;
  for (; x + 8 <= count; x += 8) {
    const __m256i eight =
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + x));
    auto* out = reinterpret_cast<__m256i*>(destination + x * factor);
    for (int32_t k = 0; k < factor; ++k) {
      _mm256_storeu_si256(out + k,
                          _mm256_permutevar8x32_epi32(eight, picks[k]));
    }
  }
  return x;
}

// Factors above 8: each pixel fills its run with whole vectors, the last
// one placed to end where the run ends (it may overlap the one before).
KVO_TARGET_AVX2 void enlarge_by_broadcasts(const uint32_t* source,
                                           int32_t count, int32_t factor,
                                           uint32_t* destination) {
  for (int32_t x = 0; x < count; ++x) {
    const __m256i pixel = _mm256_set1_epi32(static_cast<int>(source[x]));
    uint32_t* run = destination + x * factor;
    for (int32_t k = 0; k + 8 < factor; k += 8) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(run + k), pixel);
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(run + factor - 8), pixel);
  }
}

}  // namespace

KVO_TARGET_AVX2 void enlarge_row_avx2(const uint32_t* source, int32_t count,
                                      int32_t factor, uint32_t* destination) {
  assert(factor >= 1);
  if (factor > 8) {
    enlarge_by_broadcasts(source, count, factor, destination);
    return;
  }
  const int32_t done = enlarge_by_permutes(source, count, factor, destination);
  enlarge_row_scalar(source + done, count - done, factor,
                     destination + done * factor);
}

}  // namespace kvo

#endif
