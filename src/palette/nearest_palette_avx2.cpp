#include "palette/nearest_palette.h"

#if KVO_HAVE_AVX2_KERNELS

#include <immintrin.h>

#include <bit>

namespace kvo {

// Two passes over the palette. The first finds the least distance, sixteen
// entries at a time; the second visits, in index order, only the entries at
// that distance and settles them with the tie-break, as the one-by-one search
// does. The passes agree with it because an entry farther than the least
// distance never stays best there: once the first entry at the least
// distance is met, only later entries at that same distance are compared.
KVO_TARGET_AVX2 uint8_t nearest_palette_index_avx2(const ActivePalette& palette,
                                                   int red, int green,
                                                   int blue) {
  constexpr int kLanes = 16;
  const int groups = (palette.count + kLanes - 1) / kLanes;
  const __m256i pixel_red = _mm256_set1_epi16(static_cast<int16_t>(red));
  const __m256i pixel_green = _mm256_set1_epi16(static_cast<int16_t>(green));
  const __m256i pixel_blue = _mm256_set1_epi16(static_cast<int16_t>(blue));

  alignas(32) uint16_t distances[256];
  __m256i least = _mm256_set1_epi16(-1);
  for (int group = 0; group < groups; ++group) {
    const int first = group * kLanes;
    const __m256i dr = _mm256_sub_epi16(
        pixel_red, _mm256_cvtepu8_epi16(_mm_loadu_si128(
                       reinterpret_cast<const __m128i*>(&palette.red[first]))));
    const __m256i dg = _mm256_sub_epi16(
        pixel_green,
        _mm256_cvtepu8_epi16(_mm_loadu_si128(
            reinterpret_cast<const __m128i*>(&palette.green[first]))));
    const __m256i db = _mm256_sub_epi16(
        pixel_blue,
        _mm256_cvtepu8_epi16(_mm_loadu_si128(
            reinterpret_cast<const __m128i*>(&palette.blue[first]))));
    // A difference lies within +-255, so its square (at most 65025) is exact
    // in the low 16 bits of the product. The sum saturates at 0xFFFF, which
    // keeps every distance below that exact.
    __m256i distance = _mm256_adds_epu16(_mm256_mullo_epi16(dr, dr),
                                         _mm256_mullo_epi16(dg, dg));
    distance = _mm256_adds_epu16(distance, _mm256_mullo_epi16(db, db));
    _mm256_store_si256(reinterpret_cast<__m256i*>(&distances[first]),
                       distance);
    least = _mm256_min_epu16(least, distance);
  }
  const __m128i least_half = _mm_min_epu16(_mm256_castsi256_si128(least),
                                           _mm256_extracti128_si256(least, 1));
  const int least_distance =
      _mm_cvtsi128_si32(_mm_minpos_epu16(least_half)) & 0xFFFF;
  // Every entry lies 256 or farther: the saturated sums cannot tell them
  // apart, and such a pixel is rare enough to search one by one.
  if (least_distance == 0xFFFF) {
    return nearest_palette_index(palette, red, green, blue);
  }

  const __m256i target = _mm256_set1_epi16(static_cast<int16_t>(least_distance));
  int best = -1;
  for (int group = 0; group < groups; ++group) {
    const int first = group * kLanes;
    const __m256i equal = _mm256_cmpeq_epi16(
        _mm256_load_si256(reinterpret_cast<const __m256i*>(&distances[first])),
        target);
    // Two mask bits per entry; the low one of each pair is kept.
    uint32_t at_least = static_cast<uint32_t>(_mm256_movemask_epi8(equal)) &
                        0x55555555u;
    // The lanes past the count repeat entry 0 and take no part.
    const int real = palette.count - first;
    if (real < kLanes) at_least &= (1u << (2 * real)) - 1;
    while (at_least != 0) {
      const int entry = first + std::countr_zero(at_least) / 2;
      at_least &= at_least - 1;
      if (best < 0) {
        // An exact match ends the search at its lowest index.
        if (least_distance == 0) return static_cast<uint8_t>(entry);
        best = entry;
      } else if (candidate_wins_tie(palette, red, green, blue, entry, best)) {
        best = entry;
      }
    }
  }
  return static_cast<uint8_t>(best);
}

}  // namespace kvo

#endif
