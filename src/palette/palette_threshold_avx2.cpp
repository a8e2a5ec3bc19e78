#include "palette/palette_threshold.h"

#if KVO_HAVE_AVX2_KERNELS

#include <immintrin.h>

#include <array>
#include <bit>

namespace kvo {

// Eight pixels a vector: the saturating byte add and subtract are the
// reference's held sums, and the alpha bytes of up and down are 0, so
// clearing alpha afterwards leaves the colour key.
KVO_TARGET_AVX2 void threshold_pass_avx2(const uint32_t* pixels,
                                         ThresholdStretch& stretch,
                                         int32_t count) {
  const __m256i colour = _mm256_set1_epi32(0x00FFFFFF);
  int32_t i = 0;
  for (; i + 8 <= count; i += 8) {
    const auto k = static_cast<unsigned>(i);
    const __m256i pixel =
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pixels + i));
    const __m256i up =
        _mm256_load_si256(reinterpret_cast<const __m256i*>(&stretch.up[k]));
    const __m256i down =
        _mm256_load_si256(reinterpret_cast<const __m256i*>(&stretch.down[k]));
    const __m256i key = _mm256_and_si256(
        _mm256_subs_epu8(_mm256_adds_epu8(pixel, up), down), colour);
    _mm256_store_si256(reinterpret_cast<__m256i*>(&stretch.keys[k]), key);
  }
  for (; i < count; ++i) {
    const auto k = static_cast<unsigned>(i);
    stretch.keys[k] = stepped_key(pixels[i], stretch.up[k], stretch.down[k]);
  }
}

namespace {

// For each mask of eight lanes, the lanes it holds in ascending order.
constexpr std::array<std::array<uint8_t, 8>, 256> kLanesOfMask = [] {
  std::array<std::array<uint8_t, 8>, 256> lanes{};
  for (unsigned mask = 0; mask < 256; ++mask) {
    unsigned held = 0;
    for (uint8_t lane = 0; lane < 8; ++lane) {
      if ((mask >> lane & 1u) != 0) lanes[mask][held++] = lane;
    }
  }
  return lanes;
}();

// CandidateCells::spread_bits in each lane.
KVO_TARGET_AVX2 __m256i spread_bits(__m256i v) {
  v = _mm256_and_si256(_mm256_or_si256(v, _mm256_slli_epi32(v, 8)),
                       _mm256_set1_epi32(0x300F00F));
  v = _mm256_and_si256(_mm256_or_si256(v, _mm256_slli_epi32(v, 4)),
                       _mm256_set1_epi32(0x30C30C3));
  return _mm256_and_si256(_mm256_or_si256(v, _mm256_slli_epi32(v, 2)),
                          _mm256_set1_epi32(0x9249249));
}

// The cube words of eight keys, gathered; a cube not looked at yet (a word
// read 0) is looked at through the cells, one lane at a time.
KVO_TARGET_AVX2 __m256i gathered_cube_words(const uint32_t* keys,
                                            CandidateCells& cells) {
  const __m256i key = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(keys));
  // The top bits of red, green and blue interleaved, as
  // CandidateCells::cube_of: each moved to the lane's low bits and spread.
  constexpr int kShift = CandidateCells::kCubeShift;
  const __m256i top_bits = _mm256_set1_epi32(0xFF >> kShift);
  const __m256i cube = _mm256_or_si256(
      _mm256_or_si256(
          _mm256_slli_epi32(spread_bits(_mm256_and_si256(
                                _mm256_srli_epi32(key, 16 + kShift), top_bits)),
                            2),
          _mm256_slli_epi32(spread_bits(_mm256_and_si256(
                                _mm256_srli_epi32(key, 8 + kShift), top_bits)),
                            1)),
      spread_bits(_mm256_and_si256(_mm256_srli_epi32(key, kShift), top_bits)));
  __m256i words = _mm256_i32gather_epi32(
      reinterpret_cast<const int*>(cells.cube_words()), cube, 4);
  const int unknown = _mm256_movemask_ps(_mm256_castsi256_ps(
      _mm256_cmpeq_epi32(words, _mm256_setzero_si256())));
  if (unknown != 0) {
    alignas(32) uint32_t lanes[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), words);
    for (int lane = 0; lane < 8; ++lane) {
      if ((unknown >> lane & 1) != 0) {
        lanes[lane] = cells.cube_word(CandidateCells::cube_of_key(keys[lane]));
      }
    }
    words = _mm256_load_si256(reinterpret_cast<const __m256i*>(lanes));
  }
  return words;
}

// Eight pixels take their entries (index + 1 in `words`): the colours are
// gathered, and transparent pixels and their index bytes stay.
KVO_TARGET_AVX2 void write_entries(uint32_t* pixels, uint8_t* indices,
                                   const uint32_t* words,
                                   const ThresholdTarget& target) {
  const __m256i alpha_mask = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  const __m256i index = _mm256_sub_epi32(
      _mm256_load_si256(reinterpret_cast<const __m256i*>(words)),
      _mm256_set1_epi32(1));
  const __m256i pixel =
      _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pixels));
  const __m256i alpha = _mm256_and_si256(pixel, alpha_mask);
  const __m256i transparent = _mm256_cmpeq_epi32(alpha, _mm256_setzero_si256());
  const __m256i colour = _mm256_i32gather_epi32(
      reinterpret_cast<const int*>(target.colors.data()), index, 4);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(pixels),
                      _mm256_blendv_epi8(_mm256_or_si256(alpha, colour), pixel,
                                         transparent));
  if (indices == nullptr) return;
  // The low byte of each lane, the first four lanes' then the last four's.
  const __m256i low_bytes = _mm256_setr_epi8(
      0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 4, 8, 12,
      -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m256i packed_index = _mm256_shuffle_epi8(index, low_bytes);
  const __m256i packed_keep = _mm256_shuffle_epi8(transparent, low_bytes);
  const __m128i new_bytes = _mm_unpacklo_epi32(
      _mm256_castsi256_si128(packed_index),
      _mm256_extracti128_si256(packed_index, 1));
  const __m128i keep = _mm_unpacklo_epi32(
      _mm256_castsi256_si128(packed_keep),
      _mm256_extracti128_si256(packed_keep, 1));
  const __m128i old_bytes =
      _mm_loadl_epi64(reinterpret_cast<const __m128i*>(indices));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(indices),
                   _mm_blendv_epi8(new_bytes, old_bytes, keep));
}

}  // namespace

// The reference's passes eight keys a vector where they can be: the cube
// words are gathered, those without a sole entry (their top bit set) picked
// out by a mask, and the colours of the answers gathered.
KVO_TARGET_AVX2 void resolve_threshold_keys_avx2(uint32_t* pixels,
                                                 uint8_t* indices,
                                                 const uint32_t* keys,
                                                 int32_t count,
                                                 ThresholdTarget& target) {
  alignas(32) std::array<uint32_t, kThresholdStretch> words;
  // Room for a whole vector of places past the last.
  std::array<uint16_t, kThresholdStretch + 8> unsettled{};
  CandidateCells& cells = *target.cells;
  const int32_t whole = count & ~7;
  int32_t pending = 0;
  for (int32_t i = 0; i < whole; i += 8) {
    const __m256i eight = gathered_cube_words(keys + i, cells);
    _mm256_store_si256(reinterpret_cast<__m256i*>(&words[static_cast<unsigned>(i)]),
                       eight);
    const auto shared = static_cast<uint32_t>(
        _mm256_movemask_ps(_mm256_castsi256_ps(eight)));
    // The lanes of the mask, in order, appended without a branch on them.
    const __m128i lanes = _mm_cvtepu8_epi16(_mm_loadl_epi64(
        reinterpret_cast<const __m128i*>(kLanesOfMask[shared].data())));
    _mm_storeu_si128(
        reinterpret_cast<__m128i*>(&unsettled[static_cast<unsigned>(pending)]),
        _mm_add_epi16(lanes, _mm_set1_epi16(static_cast<int16_t>(i))));
    pending += std::popcount(shared);
  }
  pending = cube_words_of_keys(keys, whole, count, cells, words.data(),
                               unsettled.data(), pending);
  settle_shared_cubes<nearest_in_list_avx2>(keys, cells, words.data(),
                                            unsettled.data(), pending);
  for (int32_t i = 0; i < whole; i += 8) {
    write_entries(pixels + i, indices == nullptr ? nullptr : indices + i,
                  &words[static_cast<unsigned>(i)], target);
  }
  write_threshold_entries(pixels, indices, words.data(), whole, count, target);
}

const PaletteThresholdKernels kPaletteThresholdAvx2 = {
    &threshold_pass_avx2, &resolve_threshold_keys_avx2};

}  // namespace kvo

#endif
