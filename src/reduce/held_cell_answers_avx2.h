#pragma once

// The answers the candidate cells already hold for eight colour keys, read
// from their tables by two gathers, for the lanes a diffusion's cache
// missed. Only files compiled for the twins include it; each function
// carries the twins' target attribute.
#include "frame/cpu_features.h"

#if KVO_HAVE_AVX2_KERNELS

#include <immintrin.h>

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "palette/candidate_cells.h"

namespace kvo {
namespace held_cell_answers_detail {

// (key >> right) & mask in each lane, moved left by `left` after.
KVO_TARGET_AVX2 inline __m256i key_bits(__m256i keys, int right, int mask,
                                        int left) {
  return _mm256_slli_epi32(
      _mm256_and_si256(_mm256_srli_epi32(keys, right), _mm256_set1_epi32(mask)),
      left);
}

}  // namespace held_cell_answers_detail

// CandidateCells::cube_of_key of each lane's key (0x00RRGGBB).
KVO_TARGET_AVX2 inline __m256i cube_numbers_avx2(__m256i keys) {
  namespace detail = held_cell_answers_detail;
  // The top four bits of red, green and blue at 14, 10 and 6, then the next
  // two of each at 4, 2 and 0.
  const __m256i high = _mm256_or_si256(
      _mm256_or_si256(detail::key_bits(keys, 20, 0xF, 14),
                      detail::key_bits(keys, 12, 0xF, 10)),
      detail::key_bits(keys, 4, 0xF, 6));
  const __m256i low = _mm256_or_si256(
      _mm256_or_si256(detail::key_bits(keys, 18, 3, 4),
                      detail::key_bits(keys, 10, 3, 2)),
      detail::key_bits(keys, 2, 3, 0));
  return _mm256_or_si256(high, low);
}

// CandidateCells::within_cube of each lane's key.
KVO_TARGET_AVX2 inline __m256i places_in_cubes_avx2(__m256i keys) {
  namespace detail = held_cell_answers_detail;
  return _mm256_or_si256(_mm256_or_si256(detail::key_bits(keys, 16, 3, 4),
                                         detail::key_bits(keys, 8, 3, 2)),
                         detail::key_bits(keys, 0, 3, 0));
}

// The indices CandidateCells::nearest gives for the keys of the lanes set
// in `asked` (all ones), where the cells hold them already: a cube's sole
// entry, or the colour's answer in its cube's block. `open` receives the
// asked lanes they do not hold yet (the cube not looked at, or the colour
// not searched: its answer reads the cube's mark), whose indices are
// meaningless and which CandidateCells::nearest is to settle; the lanes not
// asked read no table.
KVO_TARGET_AVX2 inline __m256i held_cell_answers_avx2(
    const CandidateCells& cells, __m256i keys, __m256i asked, __m256i& open) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i words = _mm256_mask_i32gather_epi32(
      zero, reinterpret_cast<const int*>(cells.cube_words()),
      cube_numbers_avx2(keys), asked, 4);
  // A word's top bit (CandidateCells::kNoSoleEntry) marks a cube with a
  // block; below it a word is the sole entry's index + 1, and 0 a cube not
  // looked at.
  static_assert(CandidateCells::kNoSoleEntry == 0x80000000u);
  static_assert(CandidateCells::kCubeColours == 64);
  const __m256i in_block = _mm256_srai_epi32(words, 31);
  const __m256i block_places = _mm256_add_epi32(
      _mm256_slli_epi32(
          _mm256_and_si256(words, _mm256_set1_epi32(static_cast<int>(
                                      CandidateCells::kBlockMask))),
          6),
      places_in_cubes_avx2(keys));
  const __m256i byte = _mm256_set1_epi32(0xFF);
  // The blocks may be read three bytes past the last, 32 bits at a time;
  // a gather costs a step even with no lane to read, so it is left out
  // when every lane's cube has a sole entry.
  __m256i answers = _mm256_sub_epi32(words, _mm256_set1_epi32(1));
  if (_mm256_testz_si256(in_block, in_block) == 0) {
    answers = _mm256_mask_i32gather_epi32(
        answers, reinterpret_cast<const int*>(cells.blocks()), block_places,
        in_block, 1);
  }
  answers = _mm256_and_si256(answers, byte);
  const __m256i marks = _mm256_and_si256(
      _mm256_srli_epi32(words, CandidateCells::kMarkShift), byte);
  const __m256i unsearched =
      _mm256_and_si256(in_block, _mm256_cmpeq_epi32(answers, marks));
  open = _mm256_and_si256(
      asked, _mm256_or_si256(_mm256_cmpeq_epi32(words, zero), unsearched));
  return answers;
}

// The nearest entries' colour bytes of the keys of the lanes set in
// `wanted` (the others' are 0), straight from the cells, and their indices
// in `indices`: the lanes the cells hold settled together, the others
// through CandidateCells::nearest one by one, in lane order, so that a key
// met twice among those is searched once.
template <auto search>
KVO_TARGET_AVX2 inline __m256i nearest_entries_of_cells_avx2(
    CandidateCells& cells, __m256i keys, __m256i wanted,
    const uint32_t* entries, __m256i& indices) {
  __m256i open;
  __m256i found = held_cell_answers_avx2(cells, keys, wanted, open);
  auto unknown =
      static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(open)));
  if (unknown != 0) {
    alignas(32) std::array<uint32_t, 8> key_lanes;
    alignas(32) std::array<uint32_t, 8> index_lanes;
    _mm256_store_si256(reinterpret_cast<__m256i*>(key_lanes.data()), keys);
    _mm256_store_si256(reinterpret_cast<__m256i*>(index_lanes.data()), found);
    for (; unknown != 0; unknown &= unknown - 1) {
      const auto lane = static_cast<std::size_t>(std::countr_zero(unknown));
      const uint32_t key = key_lanes[lane];
      index_lanes[lane] = cells.nearest<search>(
          static_cast<int>(key >> 16), static_cast<int>((key >> 8) & 0xFFu),
          static_cast<int>(key & 0xFFu));
    }
    found = _mm256_load_si256(
        reinterpret_cast<const __m256i*>(index_lanes.data()));
  }
  indices = found;
  return _mm256_and_si256(
      _mm256_mask_i32gather_epi32(_mm256_setzero_si256(),
                                  reinterpret_cast<const int*>(entries), found,
                                  wanted, 4),
      _mm256_set1_epi32(0xFFFFFF));
}

}  // namespace kvo

#endif
