#include "palette/palette_threshold.h"

#if KVO_HAVE_AVX2_KERNELS

#include <immintrin.h>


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

// CandidateCells::spread_bits in each lane.
KVO_TARGET_AVX2 __m256i spread_bits(__m256i v) {
  v = _mm256_and_si256(_mm256_or_si256(v, _mm256_slli_epi32(v, 8)),
                       _mm256_set1_epi32(0x300F00F));
  v = _mm256_and_si256(_mm256_or_si256(v, _mm256_slli_epi32(v, 4)),
                       _mm256_set1_epi32(0x30C30C3));
  return _mm256_and_si256(_mm256_or_si256(v, _mm256_slli_epi32(v, 2)),
                          _mm256_set1_epi32(0x9249249));
}

// Channel `shift`'s bits from `from` up, at bit 0 of each lane.
KVO_TARGET_AVX2 __m256i channel_bits(__m256i key, int shift, int from,
                                     int mask) {
  return _mm256_and_si256(_mm256_srli_epi32(key, shift + from),
                          _mm256_set1_epi32(mask));
}

// The nearest entries' indices of eight keys: the cube words gathered (a
// cube not looked at yet, whose word reads 0, is looked at through the
// cells lane by lane), and for the cubes without a sole entry (the word's
// top bit set) the colours' answers gathered from their blocks, those not
// searched yet searched lane by lane.
KVO_TARGET_AVX2 __m256i nearest_of_eight(const uint32_t* keys,
                                         CandidateCells& cells) {
  constexpr int kShift = CandidateCells::kCubeShift;
  constexpr int kTop = 0xFF >> kShift;
  constexpr int kLow = static_cast<int>(CandidateCells::kCubeSide) - 1;
  const __m256i key = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(keys));
  // As CandidateCells::cube_of: the channels' top bits interleaved.
  const __m256i cube = _mm256_or_si256(
      _mm256_or_si256(
          _mm256_slli_epi32(spread_bits(channel_bits(key, 16, kShift, kTop)), 2),
          _mm256_slli_epi32(spread_bits(channel_bits(key, 8, kShift, kTop)), 1)),
      spread_bits(channel_bits(key, 0, kShift, kTop)));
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
  // As CandidateCells::within_cube and block_of.
  const __m256i within = _mm256_or_si256(
      _mm256_or_si256(
          _mm256_slli_epi32(channel_bits(key, 16, 0, kLow), 2 * kShift),
          _mm256_slli_epi32(channel_bits(key, 8, 0, kLow), kShift)),
      channel_bits(key, 0, 0, kLow));
  const __m256i place = _mm256_add_epi32(
      _mm256_slli_epi32(
          _mm256_and_si256(words, _mm256_set1_epi32(
                                      static_cast<int>(CandidateCells::kBlockMask))),
          6),
      within);
  static_assert(CandidateCells::kCubeColours == 64);
  const __m256i shared = _mm256_srai_epi32(words, 31);
  const __m256i sole = _mm256_sub_epi32(words, _mm256_set1_epi32(1));
  // The sole entries' lanes keep their index; the others read four bytes
  // of which the first is the answer, or the cube's mark when the colour
  // is yet to be searched.
  const __m256i byte = _mm256_set1_epi32(0xFF);
  __m256i answers = _mm256_and_si256(
      _mm256_mask_i32gather_epi32(
          sole, reinterpret_cast<const int*>(cells.blocks()), place, shared, 1),
      byte);
  const __m256i marked = _mm256_and_si256(
      shared,
      _mm256_cmpeq_epi32(answers, _mm256_and_si256(
                                      _mm256_srli_epi32(
                                          words, CandidateCells::kMarkShift),
                                      byte)));
  const int unsearched = _mm256_movemask_ps(_mm256_castsi256_ps(marked));
  if (unsearched != 0) {
    alignas(32) uint32_t lanes[8];
    alignas(32) uint32_t lane_words[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), answers);
    _mm256_store_si256(reinterpret_cast<__m256i*>(lane_words), words);
    for (int lane = 0; lane < 8; ++lane) {
      if ((unsearched >> lane & 1) != 0) {
        const uint32_t k = keys[lane];
        lanes[lane] = cells.answer_in_block<nearest_in_list_avx2>(
            lane_words[lane], static_cast<int>(k >> 16),
            static_cast<int>((k >> 8) & 0xFFu), static_cast<int>(k & 0xFFu));
      }
    }
    answers = _mm256_load_si256(reinterpret_cast<const __m256i*>(lanes));
  }
  return answers;
}

// Eight pixels take the entries of `index`: the colours are gathered, and
// transparent pixels and their index bytes stay.
KVO_TARGET_AVX2 void write_entries(uint32_t* pixels, uint8_t* indices,
                                   __m256i index,
                                   const ThresholdTarget& target) {
  const __m256i alpha_mask = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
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

// The reference's pass eight keys a vector, the last few one by one.
// Transparent pixels are looked up too, harmlessly: their keys are colours
// like any other, and only visible pixels take the answer.
KVO_TARGET_AVX2 void resolve_threshold_keys_avx2(uint32_t* pixels,
                                                 uint8_t* indices,
                                                 const uint32_t* keys,
                                                 int32_t count,
                                                 ThresholdTarget& target) {
  const int32_t whole = count & ~7;
  for (int32_t i = 0; i < whole; i += 8) {
    write_entries(pixels + i, indices == nullptr ? nullptr : indices + i,
                  nearest_of_eight(keys + i, *target.cells), target);
  }
  resolve_keys_one_by_one<nearest_in_list_avx2>(pixels, indices, keys, whole,
                                                count, target);
}

const PaletteThresholdKernels kPaletteThresholdAvx2 = {
    &threshold_pass_avx2, &resolve_threshold_keys_avx2};

}  // namespace kvo

#endif
