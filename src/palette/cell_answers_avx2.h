#pragma once

// What the candidate cells already hold for eight colour keys (0x00RRGGBB),
// one key a 32-bit lane: their cubes' words, what the cubes' blocks keep,
// and the answers the two give. The loops that resolve many keys at once
// (the palette mapping and the threshold dithers, the diffusion's bands) are
// built from these. Only files compiled for the twins include it; each
// function carries the twins' target attribute.
#include "frame/cpu_features.h"

#if KVO_HAVE_AVX2_KERNELS

#include <immintrin.h>

#include "palette/candidate_cells.h"

namespace kvo {
namespace cell_answers_detail {

// Per lane, the sum of the key's blue, green and red bytes masked by `mask`
// after a shift right by `shift`, weighted by the bytes of `weights` (blue,
// green, red, 0) and then its low and high 16-bit halves by `halves`: the
// numbers CandidateCells::cube_of and within_cube form.
KVO_TARGET_AVX2 inline __m256i weighted_bytes(__m256i keys, int shift,
                                              int mask, int weights,
                                              int halves) {
  const __m256i bytes = _mm256_and_si256(_mm256_srli_epi32(keys, shift),
                                         _mm256_set1_epi32(mask));
  return _mm256_madd_epi16(
      _mm256_maddubs_epi16(bytes, _mm256_set1_epi32(weights)),
      _mm256_set1_epi32(halves));
}

}  // namespace cell_answers_detail

// CandidateCells::cube_of in each lane: the top four bits of each channel
// weighted 64, 1024 and 16384 (as 1, 16 | 1 and then 64 | 16384), the next
// two 1, 4 and 16.
KVO_TARGET_AVX2 inline __m256i cubes_of_eight(__m256i keys) {
  return _mm256_add_epi32(
      cell_answers_detail::weighted_bytes(keys, 4, 0x0F0F0F, 0x00011001,
                                          0x40000040),
      cell_answers_detail::weighted_bytes(keys, 2, 0x030303, 0x00100401,
                                          0x00010001));
}

// CandidateCells::within_cube in each lane.
KVO_TARGET_AVX2 inline __m256i places_in_cubes_of_eight(__m256i keys) {
  return cell_answers_detail::weighted_bytes(keys, 0, 0x030303, 0x00100401,
                                             0x00010001);
}

// The words of the cubes of the lanes set in `asked` (all ones each), 0 in
// the others: a sole entry's index + 1; kNoSoleEntry with the cube's mark
// and block for a cube without one; 0 for a cube not looked at yet.
KVO_TARGET_AVX2 inline __m256i cube_words_of_eight(const CandidateCells& cells,
                                                   __m256i keys,
                                                   __m256i asked) {
  return _mm256_mask_i32gather_epi32(
      _mm256_setzero_si256(), reinterpret_cast<const int*>(cells.cube_words()),
      cubes_of_eight(keys), asked, 4);
}

// The lanes whose cube has a block (no sole entry), all ones each.
KVO_TARGET_AVX2 inline __m256i lanes_in_blocks(__m256i words) {
  static_assert(CandidateCells::kNoSoleEntry == 0x80000000u);
  return _mm256_srai_epi32(words, 31);
}

// What eight keys read from their cubes' words: a sole entry's index less
// than 256 for the sole entries' cubes (the others' lanes only hold
// something meaningful once kept_answers_of_eight has read their blocks).
KVO_TARGET_AVX2 inline __m256i sole_answers_of_eight(__m256i words) {
  return _mm256_sub_epi32(words, _mm256_set1_epi32(1));
}

// What eight keys read from their cubes: a sole entry's index, or, for the
// cubes with a block, four bytes gathered from the block of which the first
// is the colour's answer, or the cube's mark while the colour is yet to be
// searched. The blocks may be read three bytes past the last.
KVO_TARGET_AVX2 inline __m256i kept_answers_of_eight(const CandidateCells& cells,
                                                     __m256i keys,
                                                     __m256i words) {
  static_assert(CandidateCells::kCubeColours == 64);
  const __m256i places = _mm256_add_epi32(
      _mm256_slli_epi32(
          _mm256_and_si256(words, _mm256_set1_epi32(static_cast<int>(
                                      CandidateCells::kBlockMask))),
          6),
      places_in_cubes_of_eight(keys));
  return _mm256_mask_i32gather_epi32(
      sole_answers_of_eight(words), reinterpret_cast<const int*>(cells.blocks()),
      places, lanes_in_blocks(words), 1);
}

// The answers of eight keys from their cubes' words and what they kept.
// A lane whose cube reads 0 (not looked at yet) or whose answer reads the
// cube's mark (not searched yet) is not settled: `unsettled` receives those
// lanes, all ones each, and CandidateCells::nearest is to answer them.
KVO_TARGET_AVX2 inline __m256i answers_of_eight(__m256i kept, __m256i words,
                                                __m256i& unsettled) {
  const __m256i byte = _mm256_set1_epi32(0xFF);
  const __m256i answers = _mm256_and_si256(kept, byte);
  const __m256i marks = _mm256_and_si256(
      _mm256_srli_epi32(words, CandidateCells::kMarkShift), byte);
  const __m256i marked = _mm256_and_si256(lanes_in_blocks(words),
                                          _mm256_cmpeq_epi32(answers, marks));
  unsettled = _mm256_or_si256(
      _mm256_cmpeq_epi32(words, _mm256_setzero_si256()), marked);
  return answers;
}

}  // namespace kvo

#endif
