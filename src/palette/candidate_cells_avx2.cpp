#include "palette/candidate_cells_avx2.h"

#if KVO_HAVE_AVX2_KERNELS

#include <immintrin.h>

#include <algorithm>
#include <array>
#include <bit>

#include "frame/vector_idioms_avx2.h"
#include "palette/cell_answers_avx2.h"

namespace kvo {
namespace {

// Per lane, the squared distance between the listed entry of `packed` and
// the colour (red, green, blue), exact in 32 bits: the absolute red and
// green differences share one lane as two 16-bit halves, so that one
// multiply-add squares and sums them.
KVO_TARGET_AVX2 __m256i distances(__m256i packed, __m256i red, __m256i green,
                                  __m256i blue) {
  const __m256i low_byte = _mm256_set1_epi32(0xFF);
  const __m256i dr = _mm256_abs_epi32(_mm256_sub_epi32(
      red, _mm256_and_si256(_mm256_srli_epi32(packed, 16), low_byte)));
  const __m256i dg = _mm256_abs_epi32(_mm256_sub_epi32(
      green, _mm256_and_si256(_mm256_srli_epi32(packed, 8), low_byte)));
  const __m256i db =
      _mm256_abs_epi32(_mm256_sub_epi32(blue, _mm256_and_si256(packed, low_byte)));
  const __m256i red_green = _mm256_or_si256(dr, _mm256_slli_epi32(dg, 16));
  return _mm256_add_epi32(_mm256_madd_epi16(red_green, red_green),
                          _mm256_madd_epi16(db, db));
}

// From one pixel to eight listed entries.
KVO_TARGET_AVX2 __m256i listed_distances(const uint32_t* entries, __m256i red,
                                         __m256i green, __m256i blue) {
  return distances(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(entries)),
                   red, green, blue);
}

// From eight colours to one listed entry.
KVO_TARGET_AVX2 __m256i colour_distances(uint32_t entry, __m256i red,
                                         __m256i green, __m256i blue) {
  return distances(_mm256_set1_epi32(static_cast<int>(entry)), red, green,
                   blue);
}

KVO_TARGET_AVX2 int least_lane_value(__m256i values) {
  __m128i half = _mm_min_epi32(_mm256_castsi256_si128(values),
                               _mm256_extracti128_si256(values, 1));
  half = _mm_min_epi32(half, _mm_shuffle_epi32(half, 0x4E));
  half = _mm_min_epi32(half, _mm_shuffle_epi32(half, 0xB1));
  return _mm_cvtsi128_si32(half);
}

}  // namespace

// The least of distance x 256 + position over the list, as the scalar search
// forms it; the lanes past the list's end hold the greatest key. When no
// other entry lies at the least distance the first entry at it is the
// answer, and otherwise the rare tie is settled by the scalar search.
KVO_TARGET_AVX2 uint8_t nearest_in_list_avx2(const ActivePalette& palette,
                                             const uint32_t* list, int count,
                                             int red, int green, int blue) {
  const __m256i r = _mm256_set1_epi32(red);
  const __m256i g = _mm256_set1_epi32(green);
  const __m256i b = _mm256_set1_epi32(blue);
  const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i end = _mm256_set1_epi32(count);
  const __m256i none = _mm256_set1_epi32(0x7FFFFFFF);
  __m256i least = none;
  __m256i distances_seen[32];
  for (int first = 0; first < count; first += 8) {
    // The last eight may run past the list (CandidateCells::kListOverrun);
    // the lanes past its end take no part.
    const uint32_t* entries = list + first;
    const __m256i position = _mm256_add_epi32(lane, _mm256_set1_epi32(first));
    const __m256i distance = listed_distances(entries, r, g, b);
    distances_seen[first / 8] = distance;
    const __m256i key = _mm256_or_si256(_mm256_slli_epi32(distance, 8), position);
    least = _mm256_min_epi32(
        least, _mm256_blendv_epi8(none, key, _mm256_cmpgt_epi32(end, position)));
  }
  const int least_key = least_lane_value(least);
  const int first = least_key & 0xFF;
  const int least_distance = least_key >> 8;
  if (least_distance == 0) return static_cast<uint8_t>(list[first] >> 24);
  const __m256i target = _mm256_set1_epi32(least_distance);
  int at_least = 0;
  for (int k = 0; k < count; k += 8) {
    const __m256i position = _mm256_add_epi32(lane, _mm256_set1_epi32(k));
    const __m256i hit =
        _mm256_and_si256(_mm256_cmpeq_epi32(distances_seen[k / 8], target),
                         _mm256_cmpgt_epi32(end, position));
    at_least += std::popcount(static_cast<uint32_t>(
        _mm256_movemask_ps(_mm256_castsi256_ps(hit))));
  }
  if (at_least == 1) return static_cast<uint8_t>(list[first] >> 24);
  return nearest_in_list(palette, list, count, red, green, blue);
}

namespace {

// The greatest (or else the least) squared distances from eight listed
// entries to the box of `side` values a channel from `low`, channel by
// channel as CandidateCells lists a box.
KVO_TARGET_AVX2 __m256i box_distances(__m256i packed,
                                      const std::array<int, 3>& low, int side,
                                      bool greatest) {
  const __m256i low_byte = _mm256_set1_epi32(0xFF);
  const __m256i zero = _mm256_setzero_si256();
  __m256i sum = zero;
  for (unsigned ch = 0; ch < 3; ++ch) {
    const int shift = 16 - 8 * static_cast<int>(ch);
    const __m256i v = _mm256_and_si256(_mm256_srli_epi32(packed, shift), low_byte);
    const __m256i below = _mm256_sub_epi32(_mm256_set1_epi32(low[ch]), v);
    const __m256i above =
        _mm256_sub_epi32(v, _mm256_set1_epi32(low[ch] + side - 1));
    // Both differences lie in -255 .. 255: the one kept is squared by a
    // 16-bit multiply-add, its upper half 0.
    const __m256i along =
        greatest ? _mm256_max_epi32(_mm256_sub_epi32(zero, below),
                                    _mm256_sub_epi32(zero, above))
                 : _mm256_max_epi32(_mm256_max_epi32(below, above), zero);
    sum = _mm256_add_epi32(sum, _mm256_madd_epi16(along, along));
  }
  return sum;
}

// For each set of lanes kept (bit l for lane l), the kept lanes' numbers in
// order, four bits each from the lowest: the permutation that packs them to
// the front of a vector.
constexpr std::array<uint32_t, 256> kPackedLanes = [] {
  std::array<uint32_t, 256> lanes{};
  for (unsigned keep = 0; keep < 256; ++keep) {
    unsigned kept = 0;
    for (unsigned l = 0; l < 8; ++l) {
      if ((keep >> l & 1u) != 0) lanes[keep] |= l << (4 * kept++);
    }
  }
  return lanes;
}();

// The lanes of `entries` set in `keep`, in order, stored from `to`; the
// eight lanes are written whatever their number.
KVO_TARGET_AVX2 void store_kept(__m256i entries, int keep, uint32_t* to) {
  const __m256i order = _mm256_srlv_epi32(
      _mm256_set1_epi32(static_cast<int>(kPackedLanes[static_cast<unsigned>(keep)])),
      _mm256_setr_epi32(0, 4, 8, 12, 16, 20, 24, 28));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(to),
                      _mm256_permutevar8x32_epi32(entries, order));
}

}  // namespace

// As box_candidates, eight entries a vector: the greatest and least squared
// distances from each entry to the box, by channel, and the entries kept
// packed by a permutation (the low three bits of each lane's number).
KVO_TARGET_AVX2 int box_candidates_avx2(const uint32_t* from, int count,
                                        const std::array<int, 3>& low,
                                        int side, uint32_t* to) {
  const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i end = _mm256_set1_epi32(count);
  const __m256i above_any = _mm256_set1_epi32(0x30000);
  __m256i bound = above_any;
  for (int k = 0; k < count; k += 8) {
    const __m256i position = _mm256_add_epi32(lane, _mm256_set1_epi32(k));
    const __m256i greatest = box_distances(
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + k)), low,
        side, true);
    bound = _mm256_min_epi32(
        bound, _mm256_blendv_epi8(above_any, greatest,
                                  _mm256_cmpgt_epi32(end, position)));
  }
  const __m256i within_bound = _mm256_set1_epi32(least_lane_value(bound) + 1);
  int kept = 0;
  for (int k = 0; k < count; k += 8) {
    const __m256i entries =
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + k));
    const __m256i least = box_distances(entries, low, side, false);
    const int lanes = std::min(8, count - k);
    const int keep = _mm256_movemask_ps(_mm256_castsi256_ps(
                         _mm256_cmpgt_epi32(within_bound, least))) &
                     ((1 << lanes) - 1);
    store_kept(entries, keep, to + kept);
    kept += std::popcount(static_cast<unsigned>(keep));
  }
  return kept;
}

// As sole_entry_of_cube: the first entry at the least distance from the
// cube's middle, from the least of distance x 256 + position over the list,
// and then, eight entries f a vector, the greatest excess of each over the
// cube, (f - e)(2c - e - f) summed over the channels with c at the cube's
// side where f lies.
KVO_TARGET_AVX2 int sole_entry_of_cube_avx2(const uint32_t* list, int count,
                                            const std::array<int, 3>& low) {
  constexpr int kSide = static_cast<int>(CandidateCells::kCubeSide);
  const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i end = _mm256_set1_epi32(count);
  const __m256i none = _mm256_set1_epi32(0x7FFFFFFF);
  const __m256i red = _mm256_set1_epi32(low[0] + kSide / 2);
  const __m256i green = _mm256_set1_epi32(low[1] + kSide / 2);
  const __m256i blue = _mm256_set1_epi32(low[2] + kSide / 2);
  __m256i least = none;
  for (int k = 0; k < count; k += 8) {
    const __m256i position = _mm256_add_epi32(lane, _mm256_set1_epi32(k));
    const __m256i key = _mm256_or_si256(
        _mm256_slli_epi32(listed_distances(list + k, red, green, blue), 8),
        position);
    least = _mm256_min_epi32(
        least, _mm256_blendv_epi8(none, key, _mm256_cmpgt_epi32(end, position)));
  }
  const int first = least_lane_value(least) & 0xFF;
  const uint32_t e = list[first];
  const __m256i low_byte = _mm256_set1_epi32(0xFF);
  for (int k = 0; k < count; k += 8) {
    const __m256i position = _mm256_add_epi32(lane, _mm256_set1_epi32(k));
    const __m256i packed =
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(list + k));
    // Each channel's two factors lie in -255 .. 255 and -510 .. 510: their
    // products are summed by 16-bit multiply-adds, red and green sharing a
    // lane as two halves, blue's upper halves cleared.
    __m256i step[3];
    __m256i reach[3];
    for (unsigned ch = 0; ch < 3; ++ch) {
      const int shift = 16 - 8 * static_cast<int>(ch);
      const int from = static_cast<int>((e >> shift) & 0xFFu);
      const __m256i to = _mm256_and_si256(_mm256_srli_epi32(packed, shift), low_byte);
      const __m256i far_side = _mm256_and_si256(
          _mm256_cmpgt_epi32(to, _mm256_set1_epi32(from - 1)),
          _mm256_set1_epi32(kSide - 1));
      const __m256i c =
          _mm256_add_epi32(_mm256_set1_epi32(low[ch]), far_side);
      step[ch] = _mm256_sub_epi32(to, _mm256_set1_epi32(from));
      reach[ch] = _mm256_sub_epi32(_mm256_sub_epi32(_mm256_slli_epi32(c, 1), to),
                                   _mm256_set1_epi32(from));
    }
    const __m256i zero = _mm256_setzero_si256();
    const __m256i excess = _mm256_add_epi32(
        _mm256_madd_epi16(
            _mm256_blend_epi16(step[0], _mm256_slli_epi32(step[1], 16), 0xAA),
            _mm256_blend_epi16(reach[0], _mm256_slli_epi32(reach[1], 16), 0xAA)),
        _mm256_madd_epi16(_mm256_blend_epi16(step[2], zero, 0xAA), reach[2]));
    const __m256i other = _mm256_andnot_si256(
        _mm256_cmpeq_epi32(position, _mm256_set1_epi32(first)),
        _mm256_cmpgt_epi32(end, position));
    const __m256i not_nearer = _mm256_and_si256(
        other, _mm256_cmpgt_epi32(excess, _mm256_set1_epi32(-1)));
    if (_mm256_testz_si256(not_nearer, not_nearer) == 0) return -1;
  }
  return static_cast<int>(e >> 24);
}

// The cube's colours eight a vector, in the order of within_cube: vector v
// holds red's low bits v / 2, green's 2 (v % 2) + lane / 4 and blue's
// lane % 4. The colours are searched through the cube's own list, made from
// its cell's as the cell's was from its region's (so exact by the same
// rule), a handful of entries where the cell lists a dozen or more. In one
// pass over that list, each lane keeps its least distance,
// the first position at it (as the least of distance x 256 + position the
// scalar search forms) and the number of entries at it; a lane where more
// than one lies there, away from an exact match, is settled by the
// scalar one-colour search (the vector one would find the same tie and
// hand it on).
KVO_TARGET_AVX2 void fill_block_avx2(const ActivePalette& palette,
                                     const uint32_t* cell_list, int cell_count,
                                     const std::array<int, 3>& low,
                                     uint8_t* block) {
  static_assert(CandidateCells::kCubeColours == 64);
  // The cube's own list, from its cell's, is a handful of entries.
  alignas(32) uint32_t cube_list[256 + CandidateCells::kListOverrun];
  const int cube_count =
      box_candidates_avx2(cell_list, cell_count, low,
                          static_cast<int>(CandidateCells::kCubeSide), cube_list);
  const uint32_t* const list = cube_list;
  const int count = cube_count;
  const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i blue = _mm256_add_epi32(
      _mm256_set1_epi32(low[2]), _mm256_and_si256(lane, _mm256_set1_epi32(3)));
  const __m256i green_low =
      _mm256_add_epi32(_mm256_set1_epi32(low[1]), _mm256_srli_epi32(lane, 2));
  const __m256i one = _mm256_set1_epi32(1);
  for (int v = 0; v < 8; ++v) {
    const __m256i red = _mm256_set1_epi32(low[0] + v / 2);
    const __m256i green =
        _mm256_add_epi32(green_low, _mm256_set1_epi32(2 * (v % 2)));
    __m256i least_distance = _mm256_set1_epi32(0x7FFFFFFF);
    __m256i position = _mm256_setzero_si256();
    __m256i at_least = _mm256_setzero_si256();
    for (int k = 0; k < count; ++k) {
      const __m256i distance = colour_distances(list[k], red, green, blue);
      const __m256i nearer = _mm256_cmpgt_epi32(least_distance, distance);
      const __m256i level = _mm256_cmpeq_epi32(least_distance, distance);
      least_distance = _mm256_min_epi32(least_distance, distance);
      position = _mm256_blendv_epi8(position, _mm256_set1_epi32(k), nearer);
      at_least =
          _mm256_blendv_epi8(_mm256_sub_epi32(at_least, level), one, nearer);
    }
    const __m256i tied = _mm256_andnot_si256(
        _mm256_cmpeq_epi32(least_distance, _mm256_setzero_si256()),
        _mm256_cmpgt_epi32(at_least, one));
    alignas(32) int32_t firsts[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(firsts), position);
    const int tied_lanes = _mm256_movemask_ps(_mm256_castsi256_ps(tied));
    uint8_t* answers = block + 8 * v;
    for (int l = 0; l < 8; ++l) {
      answers[l] = static_cast<uint8_t>(list[firsts[l]] >> 24);
      if ((tied_lanes >> l & 1) != 0) {
        answers[l] = nearest_in_list(palette, list, count, low[0] + v / 2,
                                     low[1] + 2 * (v % 2) + l / 4,
                                     low[2] + l % 4);
      }
    }
  }
}

namespace {

KVO_TARGET_AVX2 __m256i eight_keys(const uint32_t* keys) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(keys));
}

KVO_TARGET_AVX2 __m256i stored_eight(const uint32_t* lanes) {
  return _mm256_load_si256(reinterpret_cast<const __m256i*>(lanes));
}

KVO_TARGET_AVX2 uint8_t settled_nearest(uint32_t key, CandidateCells& cells) {
  return cells.nearest_of_key<nearest_in_list_avx2>(key);
}

}  // namespace

// A stretch of keys at a time, in four passes, none with a branch on any
// one lane. The first gathers the cube words of the whole stretch, eight
// keys at a time, and the second what the cubes' blocks keep where a lane
// needs it: each gather of a pass is free of the others, so their loads
// overlap, where a block's gather right behind its word's held up the
// vector work that followed (measured: the stretch took a fifth longer),
// and the vector work on the answers, in the third pass, no longer holds up
// the gathers (measured: 3 % less time). The third pass also notes the
// groups with lanes the cells do not know yet; the fourth settles those
// lanes. The last few keys go one by one.
KVO_TARGET_AVX2 void nearest_of_keys_avx2(const uint32_t* keys,
                                          uint8_t* answers, int32_t count,
                                          CandidateCells& cells) {
  constexpr int32_t kGroups = 32;
  int32_t unsettled_at[kGroups];
  int unsettled_lanes[kGroups];
  const int32_t whole = count & ~7;
  for (int32_t first = 0; first < whole; first += 8 * kGroups) {
    const int32_t groups = std::min(kGroups, (whole - first) / 8);
    int32_t noted = 0;
    alignas(32) uint32_t words[8 * kGroups];
    for (int32_t g = 0; g < groups; ++g) {
      _mm256_store_si256(
          reinterpret_cast<__m256i*>(words + 8 * g),
          cube_words_of_eight(cells, eight_keys(keys + first + 8 * g),
                              _mm256_set1_epi32(-1)));
    }
    alignas(32) uint32_t kept[8 * kGroups];
    for (int32_t g = 0; g < groups; ++g) {
      _mm256_store_si256(
          reinterpret_cast<__m256i*>(kept + 8 * g),
          kept_answers_of_eight(cells, eight_keys(keys + first + 8 * g),
                                stored_eight(words + 8 * g)));
    }
    for (int32_t g = 0; g < groups; ++g) {
      const int32_t x = first + 8 * g;
      __m256i open;
      _mm_storel_epi64(reinterpret_cast<__m128i*>(answers + x),
                       low_bytes_of_eight_avx2(answers_of_eight(
                           stored_eight(kept + 8 * g),
                           stored_eight(words + 8 * g), open)));
      const int unsettled = _mm256_movemask_ps(_mm256_castsi256_ps(open));
      unsettled_at[noted] = x;
      unsettled_lanes[noted] = unsettled;
      noted += unsettled != 0 ? 1 : 0;
    }
    for (int32_t n = 0; n < noted; ++n) {
      const int32_t x = unsettled_at[n];
      for (int lane = 0; lane < 8; ++lane) {
        if ((unsettled_lanes[n] >> lane & 1) != 0) {
          answers[x + lane] = settled_nearest(keys[x + lane], cells);
        }
      }
    }
  }
  for (int32_t x = whole; x < count; ++x) {
    answers[x] = settled_nearest(keys[x], cells);
  }
}

}  // namespace kvo

#endif
