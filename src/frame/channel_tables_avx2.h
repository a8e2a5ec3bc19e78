#pragma once

// Three tables of 256 bytes, one for each colour channel, looked up for 32
// 0xAARRGGBB pixels at a time: what a ByteLadder does when its functions
// rise too often to climb. Only files compiled for the AVX2 twins include
// it.
//
// A byte shuffle looks up 16 entries, so a table is cut into 16 runs of 16
// values: a channel value takes its entry from the run of its high nibble,
// shuffled by its low nibble. The shuffle serves one table for every byte,
// so the pixels are first turned into planes of one channel each, and the
// planes back into pixels afterwards; the order of the pixels inside the
// planes is a different one, which a per-byte look-up does not mind.
#include "frame/cpu_features.h"

#if KVO_HAVE_AVX2_KERNELS

#include <immintrin.h>

#include <cstdint>

#include "frame/byte_ladder.h"

namespace kvo {

struct ChannelTablesAvx2 {
  // Blue, green, red; each run in both 128-bit lanes.
  __m256i runs[3][16];
};

// The tables of red, green and blue.
KVO_TARGET_AVX2 inline ChannelTablesAvx2 load_channel_tables_avx2(
    const ValueFunction& red, const ValueFunction& green,
    const ValueFunction& blue) {
  const ValueFunction* const blue_green_red[3] = {&blue, &green, &red};
  ChannelTablesAvx2 tables;
  for (unsigned c = 0; c < 3; ++c) {
    const ValueFunction& table = *blue_green_red[c];
    for (unsigned run = 0; run < 16; ++run) {
      tables.runs[c][run] = _mm256_broadcastsi128_si256(_mm_loadu_si128(
          reinterpret_cast<const __m128i*>(table.data() + 16 * run)));
    }
  }
  return tables;
}

// Each byte of `values` through the table of `runs`.
KVO_TARGET_AVX2 inline __m256i look_up_plane_avx2(__m256i values,
                                                  const __m256i (&runs)[16]) {
  const __m256i nibble = _mm256_set1_epi8(0x0F);
  const __m256i low = _mm256_and_si256(values, nibble);
  const __m256i high = _mm256_and_si256(_mm256_srli_epi16(values, 4), nibble);
  __m256i result = _mm256_setzero_si256();
  for (int run = 0; run < 16; ++run) {
    const __m256i in_run =
        _mm256_cmpeq_epi8(high, _mm256_set1_epi8(static_cast<char>(run)));
    const __m256i entry =
        _mm256_shuffle_epi8(runs[run], low);
    result = _mm256_or_si256(result, _mm256_and_si256(in_run, entry));
  }
  return result;
}

// The 32 pixels of p[0..3] with each colour byte through its channel's
// table; the alpha bytes stay.
KVO_TARGET_AVX2 inline void look_up_channels_avx2(
    __m256i (&p)[4], const ChannelTablesAvx2& tables) {
  // In each 128-bit lane, the four pixels' bytes grouped by channel (a 4 x 4
  // transpose, its own inverse).
  const __m256i transpose = _mm256_setr_epi8(
      0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 0, 4, 8, 12, 1, 5,
      9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
  for (__m256i& v : p) v = _mm256_shuffle_epi8(v, transpose);
  const __m256i blue_green_ab = _mm256_unpacklo_epi32(p[0], p[1]);
  const __m256i red_alpha_ab = _mm256_unpackhi_epi32(p[0], p[1]);
  const __m256i blue_green_cd = _mm256_unpacklo_epi32(p[2], p[3]);
  const __m256i red_alpha_cd = _mm256_unpackhi_epi32(p[2], p[3]);
  const __m256i blue = look_up_plane_avx2(
      _mm256_unpacklo_epi64(blue_green_ab, blue_green_cd), tables.runs[0]);
  const __m256i green = look_up_plane_avx2(
      _mm256_unpackhi_epi64(blue_green_ab, blue_green_cd), tables.runs[1]);
  const __m256i red = look_up_plane_avx2(
      _mm256_unpacklo_epi64(red_alpha_ab, red_alpha_cd), tables.runs[2]);
  const __m256i alpha = _mm256_unpackhi_epi64(red_alpha_ab, red_alpha_cd);
  // Back: the planes into pairs of pixels' groups, the pairs into groups.
  const __m256i pairs[4] = {
      _mm256_unpacklo_epi64(blue, green), _mm256_unpacklo_epi64(red, alpha),
      _mm256_unpackhi_epi64(blue, green), _mm256_unpackhi_epi64(red, alpha)};
  for (unsigned half = 0; half < 2; ++half) {
    const __m256 low = _mm256_castsi256_ps(pairs[2 * half]);
    const __m256 high = _mm256_castsi256_ps(pairs[2 * half + 1]);
    p[2 * half] = _mm256_castps_si256(
        _mm256_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0)));
    p[2 * half + 1] = _mm256_castps_si256(
        _mm256_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1)));
  }
  for (__m256i& v : p) v = _mm256_shuffle_epi8(v, transpose);
}

}  // namespace kvo

#endif
