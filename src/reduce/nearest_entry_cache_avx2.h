#pragma once

// NearestEntryCache::nearest of eight keys at once: one gather of their
// slots, the misses settled together from the cells where they can be. Only files compiled for the twins
// include it; each function carries the twins' target attribute.
#include "frame/cpu_features.h"

#if KVO_HAVE_AVX2_KERNELS

#include <immintrin.h>

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "palette/candidate_cells.h"
#include "reduce/held_cell_answers_avx2.h"
#include "reduce/nearest_entry_cache.h"

namespace kvo {

// The nearest entries' colour bytes of the 24-bit keys of the lanes set in
// `wanted` (the others' are whatever their slots hold), and their indices
// in `indices`. The lanes that miss are settled together from what the
// cells hold (held_cell_answers_avx2), their slots taken in lane order;
// only the lanes the cells do not know yet go through the cache one by one,
// so a key met twice among those is searched once.
template <auto search>
KVO_TARGET_AVX2 inline __m256i nearest_entries_avx2(
    NearestEntryCache& cache, __m256i keys, __m256i wanted,
    CandidateCells& cells, const uint32_t* entries, __m256i& indices) {
  const __m256i slot_of = _mm256_srl_epi32(
      _mm256_mullo_epi32(keys, _mm256_set1_epi32(static_cast<int>(0x9E3779B1u))),
      _mm_cvtsi32_si128(cache.slot_shift()));
  uint64_t* const slots = cache.slots();
  const auto* const slot_words = reinterpret_cast<const long long*>(slots);
  const __m256i first =
      _mm256_i32gather_epi64(slot_words, _mm256_castsi256_si128(slot_of), 8);
  const __m256i second = _mm256_i32gather_epi64(
      slot_words, _mm256_extracti128_si256(slot_of, 1), 8);
  // Each slot's low word (key and index) apart from its high one (colour).
  const __m256i halves = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
  const __m256i first_halves = _mm256_permutevar8x32_epi32(first, halves);
  const __m256i second_halves = _mm256_permutevar8x32_epi32(second, halves);
  __m256i words =
      _mm256_permute2x128_si256(first_halves, second_halves, 0x20);
  __m256i colours =
      _mm256_permute2x128_si256(first_halves, second_halves, 0x31);
  const __m256i key_mask = _mm256_set1_epi32(0xFFFFFF);
  const __m256i missed = _mm256_andnot_si256(
      _mm256_cmpeq_epi32(_mm256_and_si256(words, key_mask), keys), wanted);
  if (_mm256_testz_si256(missed, missed) == 0) {
    __m256i open;
    const __m256i held = held_cell_answers_avx2(cells, keys, missed, open);
    const __m256i settled = _mm256_andnot_si256(open, missed);
    words = _mm256_blendv_epi8(
        words, _mm256_or_si256(keys, _mm256_slli_epi32(held, 24)), settled);
    colours = _mm256_blendv_epi8(
        colours,
        _mm256_and_si256(
            _mm256_mask_i32gather_epi32(
                colours, reinterpret_cast<const int*>(entries), held, settled,
                4),
            key_mask),
        settled);
    // Every lane's slot written back, the lanes not settled with what they
    // read, so that no branch waits on a lane.
    alignas(32) std::array<uint32_t, 8> slot_lanes;
    alignas(32) std::array<uint64_t, 8> slot_values;
    _mm256_store_si256(reinterpret_cast<__m256i*>(slot_lanes.data()), slot_of);
    _mm256_store_si256(reinterpret_cast<__m256i*>(slot_values.data()),
                       _mm256_unpacklo_epi32(words, colours));
    _mm256_store_si256(reinterpret_cast<__m256i*>(slot_values.data() + 4),
                       _mm256_unpackhi_epi32(words, colours));
    // unpacklo/hi interleave within each 128-bit half: lanes 0, 1, 4, 5 and
    // then 2, 3, 6, 7.
    constexpr std::array<std::size_t, 8> kValueOfLane = {0, 1, 4, 5,
                                                          2, 3, 6, 7};
    for (std::size_t lane = 0; lane < 8; ++lane) {
      slots[slot_lanes[lane]] = slot_values[kValueOfLane[lane]];
    }
    auto unknown = static_cast<unsigned>(
        _mm256_movemask_ps(_mm256_castsi256_ps(open)));
    if (unknown != 0) {
      alignas(32) std::array<uint32_t, 8> key_lanes;
      alignas(32) std::array<uint32_t, 8> word_lanes;
      alignas(32) std::array<uint32_t, 8> colour_lanes;
      _mm256_store_si256(reinterpret_cast<__m256i*>(key_lanes.data()), keys);
      _mm256_store_si256(reinterpret_cast<__m256i*>(word_lanes.data()), words);
      _mm256_store_si256(reinterpret_cast<__m256i*>(colour_lanes.data()),
                         colours);
      for (; unknown != 0; unknown &= unknown - 1) {
        const auto lane = static_cast<std::size_t>(std::countr_zero(unknown));
        const NearestEntryCache::Found found =
            cache.nearest<search>(key_lanes[lane], cells, entries);
        word_lanes[lane] = uint32_t{found.index} << 24;
        colour_lanes[lane] = found.colour;
      }
      words = _mm256_load_si256(
          reinterpret_cast<const __m256i*>(word_lanes.data()));
      colours = _mm256_load_si256(
          reinterpret_cast<const __m256i*>(colour_lanes.data()));
    }
  }
  indices = _mm256_srli_epi32(words, 24);
  return colours;
}

}  // namespace kvo

#endif
