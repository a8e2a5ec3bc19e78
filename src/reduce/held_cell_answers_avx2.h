#pragma once

// The nearest entries of eight colour keys for a diffusion's band: what the
// candidate cells hold already, the rest searched one lane at a time. Only
// files compiled for the twins include it; each function carries the twins'
// target attribute.
#include "frame/cpu_features.h"

#if KVO_HAVE_AVX2_KERNELS

#include <immintrin.h>

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "palette/candidate_cells.h"
#include "palette/cell_answers_avx2.h"

namespace kvo {

// The indices CandidateCells::nearest gives for the keys of the lanes set
// in `asked` (all ones), where the cells hold them already: a cube's sole
// entry, or the colour's answer in its cube's block. `open` receives the
// asked lanes they do not hold yet, whose indices are meaningless and which
// CandidateCells::nearest is to settle; the lanes not asked read no table.
KVO_TARGET_AVX2 inline __m256i held_cell_answers_avx2(
    const CandidateCells& cells, __m256i keys, __m256i asked, __m256i& open) {
  const __m256i words = cube_words_of_eight(cells, keys, asked);
  const __m256i in_blocks = lanes_in_blocks(words);
  // A gather costs a step even with no lane to read, so the blocks' is left
  // out when every lane's cube has a sole entry.
  const __m256i kept = _mm256_testz_si256(in_blocks, in_blocks) != 0
                           ? sole_answers_of_eight(words)
                           : kept_answers_of_eight(cells, keys, words);
  __m256i unsettled;
  const __m256i answers = answers_of_eight(kept, words, unsettled);
  open = _mm256_and_si256(asked, unsettled);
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
      index_lanes[lane] = cells.nearest_of_key<search>(key_lanes[lane]);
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
