#include "palette/colour_batches.h"

#if KVO_HAVE_AVX2_KERNELS

#include <immintrin.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>

#include "palette/vector_lanes_avx2.h"

namespace kvo {

namespace {

constexpr int kLanes = 16;
constexpr int kSize = PaletteGroups::kSize;
constexpr int kSplatWords = 3 * kLanes;  // an entry's three channels

// The cell of a colour, of the top three bits of each channel, numbered in
// Z order (bits interleaved: red, green, blue from the top bit down, so
// that bit 8 is red's top bit and bit 0 blue's third), so that cells next
// in number lie close.
constexpr int kCells = 512;

// The top three bits of a channel, b2 b1 b0, spread to bits 6, 3 and 0.
constexpr uint8_t spread_bits(unsigned top) {
  return static_cast<uint8_t>((top & 4u) << 4 | (top & 2u) << 2 | (top & 1u));
}

KVO_TARGET_AVX2 __m256i load(const void* at) {
  return _mm256_loadu_si256(static_cast<const __m256i*>(at));
}

// The cells of 8 colours, one to each 32-bit lane: each channel's top bits
// spread by a lookup, then blue's, green's and red's summed at shifts of 0,
// 1 and 2 (the spread bits never meet).
KVO_TARGET_AVX2 __m256i cells_of(__m256i keys) {
  const __m256i spread = _mm256_setr_epi8(
      static_cast<char>(spread_bits(0)), static_cast<char>(spread_bits(1)),
      static_cast<char>(spread_bits(2)), static_cast<char>(spread_bits(3)),
      static_cast<char>(spread_bits(4)), static_cast<char>(spread_bits(5)),
      static_cast<char>(spread_bits(6)), static_cast<char>(spread_bits(7)), 0,
      0, 0, 0, 0, 0, 0, 0, static_cast<char>(spread_bits(0)),
      static_cast<char>(spread_bits(1)), static_cast<char>(spread_bits(2)),
      static_cast<char>(spread_bits(3)), static_cast<char>(spread_bits(4)),
      static_cast<char>(spread_bits(5)), static_cast<char>(spread_bits(6)),
      static_cast<char>(spread_bits(7)), 0, 0, 0, 0, 0, 0, 0, 0);
  const __m256i tops =
      _mm256_and_si256(_mm256_srli_epi32(keys, 5), _mm256_set1_epi8(0x07));
  const __m256i bits = _mm256_shuffle_epi8(spread, tops);
  const __m256i pairs =
      _mm256_maddubs_epi16(bits, _mm256_set1_epi32(0x00040201));
  return _mm256_madd_epi16(pairs, _mm256_set1_epi16(1));
}

// Writes the cells of the 16 colours at `keys`.
KVO_TARGET_AVX2 void write_cells(const uint32_t* keys, uint16_t* cells) {
  const __m256i packed =
      _mm256_packus_epi32(cells_of(load(keys)), cells_of(load(keys + 8)));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(cells),
                      _mm256_permute4x64_epi64(packed, 0xD8));
}

// The colours in the order of their cells: each one's position in the
// caller's order, and the channels as planes of 16-bit values, the last
// colour repeated for one batch past the end.
struct SortedColours {
  uint16_t* position;
  int16_t* red;
  int16_t* green;
  int16_t* blue;
};

KVO_TARGET_AVX2 SortedColours sort_by_cell(const uint32_t* keys, int64_t count,
                                           uint64_t* scratch) {
  const auto plane = static_cast<std::size_t>(count + kLanes);
  auto* red = reinterpret_cast<int16_t*>(scratch);
  const SortedColours sorted{reinterpret_cast<uint16_t*>(red + 3 * plane), red,
                             red + plane, red + 2 * plane};
  // The cells first, in the red plane until the planes are filled.
  auto* cells = reinterpret_cast<uint16_t*>(sorted.red);
  int64_t k = 0;
  for (; k + kLanes <= count; k += kLanes) write_cells(keys + k, cells + k);
  if (k < count) {
    std::array<uint32_t, kLanes> last{};
    std::copy(keys + k, keys + count, last.begin());
    write_cells(last.data(), cells + k);  // the plane has room past the end
  }
  std::array<uint32_t, kCells + 1> next{};
  for (k = 0; k < count; ++k) ++next[cells[k] + 1u];
  for (std::size_t c = 0; c < kCells; ++c) next[c + 1] += next[c];
  for (k = 0; k < count; ++k) {
    sorted.position[next[cells[k]]++] = static_cast<uint16_t>(k);
  }
  for (k = 0; k < count + kLanes; ++k) {
    const uint32_t key = keys[sorted.position[k < count ? k : count - 1]];
    sorted.red[k] = static_cast<int16_t>(key >> 16);
    sorted.green[k] = static_cast<int16_t>((key >> 8) & 0xFFu);
    sorted.blue[k] = static_cast<int16_t>(key & 0xFFu);
  }
  return sorted;
}

KVO_TARGET_AVX2 __m256i splat(int value) {
  return _mm256_set1_epi16(static_cast<int16_t>(value));
}

KVO_TARGET_AVX2 void fill_splats(const ActivePalette& palette,
                                 int16_t* splats) {
  for (int k = 0; k < palette.count; ++k) {
    const auto at = static_cast<std::size_t>(k);
    auto* lanes = reinterpret_cast<__m256i*>(splats + kSplatWords * k);
    _mm256_storeu_si256(lanes, splat(palette.red[at]));
    _mm256_storeu_si256(lanes + 1, splat(palette.green[at]));
    _mm256_storeu_si256(lanes + 2, splat(palette.blue[at]));
  }
}

KVO_TARGET_AVX2 int greatest_lane_value(__m256i values) {
  return 0xFFFF - least_lane_value(_mm256_xor_si256(values, splat(-1)));
}

// The lanes whose value is at most `limit`, all ones each.
KVO_TARGET_AVX2 __m256i lanes_at_most(__m256i values, int limit) {
  return _mm256_cmpeq_epi16(_mm256_subs_epu16(values, splat(limit)),
                            _mm256_setzero_si256());
}

// The least and the greatest value of each channel over some colours.
struct Box {
  std::array<int, 3> least{255, 255, 255};
  std::array<int, 3> most{0, 0, 0};

  void take(const Box& other) {
    for (std::size_t c = 0; c < 3; ++c) {
      least[c] = std::min(least[c], other.least[c]);
      most[c] = std::max(most[c], other.most[c]);
    }
  }
};

// The 16 colours of a batch, one to a lane, and the box that holds them.
struct Batch {
  __m256i red, green, blue;
  Box box;
};

KVO_TARGET_AVX2 Batch load_batch(const SortedColours& sorted, int64_t first) {
  Batch batch;
  batch.red = load(sorted.red + first);
  batch.green = load(sorted.green + first);
  batch.blue = load(sorted.blue + first);
  batch.box.least = {least_lane_value(batch.red), least_lane_value(batch.green),
                     least_lane_value(batch.blue)};
  batch.box.most = {greatest_lane_value(batch.red),
                    greatest_lane_value(batch.green),
                    greatest_lane_value(batch.blue)};
  return batch;
}

// The squared distances from the batch's colours to one entry, as
// nearest_palette_index_avx2 takes them: exact below 0xFFFF, where the sum
// saturates.
KVO_TARGET_AVX2 __m256i distances_to(const Batch& batch, const int16_t* lanes) {
  const __m256i dr = _mm256_sub_epi16(batch.red, load(lanes));
  const __m256i dg = _mm256_sub_epi16(batch.green, load(lanes + kLanes));
  const __m256i db = _mm256_sub_epi16(batch.blue, load(lanes + 2 * kLanes));
  const __m256i distance =
      _mm256_adds_epu16(_mm256_mullo_epi16(dr, dr), _mm256_mullo_epi16(dg, dg));
  return _mm256_adds_epu16(distance, _mm256_mullo_epi16(db, db));
}

// The least distance from a box to each of 16 ranges of colours, given by
// the least and the greatest value of each channel: per channel, the square
// of how far the range lies outside the box's (at most one of the two gaps
// is not 0).
KVO_TARGET_AVX2 __m256i
box_distances(const Box& box, const std::array<const int16_t*, 3>& least,
              const std::array<const int16_t*, 3>& most) {
  __m256i distance = _mm256_setzero_si256();
  for (std::size_t c = 0; c < 3; ++c) {
    const __m256i gap =
        _mm256_or_si256(_mm256_subs_epu16(load(least[c]), splat(box.most[c])),
                        _mm256_subs_epu16(splat(box.least[c]), load(most[c])));
    distance = _mm256_adds_epu16(distance, _mm256_mullo_epi16(gap, gap));
  }
  return distance;
}

// The least distance from a box to each group, 0xFFFF for the groups past
// the last.
KVO_TARGET_AVX2 __m256i group_distances(const PaletteGroups& groups,
                                        const Box& box) {
  return _mm256_or_si256(
      box_distances(box,
                    {groups.least_red.data(), groups.least_green.data(),
                     groups.least_blue.data()},
                    {groups.most_red.data(), groups.most_green.data(),
                     groups.most_blue.data()}),
      load(groups.absent.data()));
}

// For each set of 8 bytes (a bit each), the shuffle that gathers them
// first, in order.
constexpr std::array<uint64_t, 256> kGatherBytes = [] {
  std::array<uint64_t, 256> gather{};
  for (std::size_t set = 0; set < 256; ++set) {
    uint64_t shuffle = ~uint64_t{0};  // 0x80 and up read as 0
    int to = 0;
    for (int from = 0; from < 8; ++from) {
      if ((set >> from & 1u) == 0) continue;
      shuffle &= ~(uint64_t{0xFF} << (8 * to));
      shuffle |= uint64_t(from) << (8 * to);
      ++to;
    }
    gather[set] = shuffle;
  }
  return gather;
}();

// Appends the bytes of the low 8 of `bytes` that `set` names, in order,
// writing 8 bytes at `to`; returns how many it appended.
KVO_TARGET_AVX2 int append_bytes(__m128i bytes, uint32_t set, uint8_t* to) {
  const __m128i gathered = _mm_shuffle_epi8(
      bytes, _mm_cvtsi64_si128(static_cast<int64_t>(kGatherBytes[set])));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(to), gathered);
  return std::popcount(set);
}

// The entries that may lie nearest to some colour of the batch, group by
// group; room for 8 bytes past the last.
using CandidateList = std::array<uint8_t, 256 + 8>;

// The distances from a box an entry is listed at: more than `beyond` (none
// when negative) and at most `within`.
struct Shell {
  int beyond;
  int within;
};

// Appends to the first `listed` candidates the entries of the shell around
// the box; returns how many the list then holds.
KVO_TARGET_AVX2 int list_candidates(const PaletteGroups& groups, const Box& box,
                                    const __m256i& group_distance, Shell shell,
                                    CandidateList& list, int listed) {
  const uint32_t present = groups.count >= PaletteGroups::kMostGroups
                               ? 0x55555555u
                               : ((1u << (2 * groups.count)) - 1) & 0x55555555u;
  uint32_t near_groups = static_cast<uint32_t>(_mm256_movemask_epi8(
                             lanes_at_most(group_distance, shell.within))) &
                         present;
  const __m256i all = _mm256_cmpeq_epi16(splat(0), splat(0));
  while (near_groups != 0) {
    const int group = std::countr_zero(near_groups) / 2;
    near_groups &= near_groups - 1;
    const auto first = static_cast<std::size_t>(group) * kSize;
    const std::array<const int16_t*, 3> slots = {
        &groups.red[first], &groups.green[first], &groups.blue[first]};
    const __m256i entries = load(&groups.entry[first]);
    // The slots in the shell that hold an entry, and the entries, as bytes:
    // slots 0-7 in the low 8 bytes of the low 128-bit lane, 8-15 in those
    // of the high one.
    const __m256i distance = box_distances(box, slots, slots);
    const __m256i outside =
        shell.beyond < 0
            ? all
            : _mm256_xor_si256(lanes_at_most(distance, shell.beyond), all);
    const __m256i within = _mm256_andnot_si256(
        _mm256_cmpeq_epi16(entries, all),
        _mm256_and_si256(outside, lanes_at_most(distance, shell.within)));
    const auto near = static_cast<uint32_t>(
        _mm256_movemask_epi8(_mm256_packs_epi16(within, within)));
    const __m256i bytes = _mm256_packus_epi16(entries, entries);
    listed += append_bytes(_mm256_castsi256_si128(bytes), near & 0xFFu,
                           &list[static_cast<std::size_t>(listed)]);
    listed +=
        append_bytes(_mm256_extracti128_si256(bytes, 1), (near >> 16) & 0xFFu,
                     &list[static_cast<std::size_t>(listed)]);
  }
  return listed;
}

// The least distance from each colour of the batch to the candidates
// weighed so far, the place in the list of the first entry there, and
// whether a later one met it again.
struct Weighing {
  __m256i least;
  __m256i nearest;
  __m256i tied;
};

KVO_TARGET_AVX2 void weigh_candidates(const Batch& batch, const int16_t* splats,
                                      const CandidateList& list, int from,
                                      int to, Weighing& weighing) {
  __m256i least = weighing.least;
  __m256i nearest = weighing.nearest;
  __m256i tied = weighing.tied;
  __m256i place = splat(from);
  for (int k = from; k < to; ++k) {
    const __m256i distance = distances_to(
        batch, splats + kSplatWords * list[static_cast<std::size_t>(k)]);
    const __m256i lower = _mm256_min_epu16(least, distance);
    const __m256i same = _mm256_cmpeq_epi16(distance, least);
    const __m256i below =
        _mm256_andnot_si256(same, _mm256_cmpeq_epi16(lower, distance));
    nearest = _mm256_blendv_epi8(nearest, place, below);
    tied = _mm256_andnot_si256(below, _mm256_or_si256(tied, same));
    least = lower;
    place = _mm256_sub_epi16(place, splat(-1));
  }
  weighing.least = least;
  weighing.nearest = nearest;
  weighing.tied = tied;
}

// The greatest over the colours of the batch of the lesser of `least` and
// the least distance to an entry of the seed group (the group nearest to
// the box of `group_distance`), whose slots past its last entry hold none.
KVO_TARGET_AVX2 int seed_reach(const PaletteGroups& groups, const Batch& batch,
                               const int16_t* splats,
                               const __m256i& group_distance,
                               const __m256i& least) {
  const int seed = least_lane(group_distance);
  __m256i nearer = least;
  for (int j = 0; j < kSize; ++j) {
    const uint16_t entry = groups.entry[static_cast<std::size_t>(seed) * kSize +
                                        static_cast<std::size_t>(j)];
    if (entry == PaletteGroups::kNoEntry) break;
    nearer = _mm256_min_epu16(
        nearer, distances_to(batch, splats + kSplatWords * entry));
  }
  return greatest_lane_value(nearer);
}

// The colours searched one by one so far, key + 1 (0 for none) and index,
// by a hash of the key; a later one displaces an earlier.
struct SearchedAgain {
  std::array<uint32_t, 256> keys{};
  std::array<uint8_t, 256> indices{};
};

// Writes the indices of the first `lanes` colours of a batch, at their
// positions in the caller's order: the nearest candidate, unless a tie or a
// saturated distance leaves it to nearest_palette_index_avx2.
KVO_TARGET_AVX2 void write_indices(const ActivePalette& palette,
                                   const uint32_t* keys,
                                   const uint16_t* position, int lanes,
                                   const Weighing& weighing,
                                   const CandidateList& list,
                                   SearchedAgain& searched, uint8_t* nearest) {
  alignas(32) std::array<uint16_t, kLanes> place;
  _mm256_store_si256(reinterpret_cast<__m256i*>(place.data()),
                     weighing.nearest);
  for (std::size_t j = 0; j < static_cast<std::size_t>(lanes); ++j) {
    nearest[position[j]] = list[place[j]];
  }
  uint32_t again =
      static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_or_si256(
          weighing.tied, _mm256_cmpeq_epi16(weighing.least, splat(-1))))) &
      (lanes == kLanes ? 0x55555555u : ((1u << (2 * lanes)) - 1) & 0x55555555u);
  while (again != 0) {
    const int j = std::countr_zero(again) / 2;
    again &= again - 1;
    const uint32_t key = keys[position[j]];
    const std::size_t slot = (key * 0x9E3779B1u) >> 24;
    if (searched.keys[slot] != key + 1) {
      searched.keys[slot] = key + 1;
      searched.indices[slot] = nearest_palette_index_avx2(
          palette, static_cast<int>(key >> 16),
          static_cast<int>((key >> 8) & 0xFFu), static_cast<int>(key & 0xFFu));
    }
    nearest[position[j]] = searched.indices[slot];
  }
}

}  // namespace

KVO_TARGET_AVX2 void nearest_in_batches_avx2(const ActivePalette& palette,
                                             const uint32_t* keys,
                                             int64_t count, uint8_t* nearest,
                                             uint64_t* scratch) {
  assert(count <= kMostBatchedColours);
  if (count <= 0) return;
  const PaletteGroups& groups = palette.groups;
  const SortedColours sorted = sort_by_cell(keys, count, scratch);
  auto* splats = reinterpret_cast<int16_t*>(
      scratch + colour_batch_scratch_words(count) - 256 * kSplatWords / 4);
  fill_splats(palette, splats);
  CandidateList list;
  SearchedAgain searched;
  // The first shell of a batch reaches half as far again as the greatest
  // least distance of the batch before it: close colours come in close
  // batches, so that most batches need no second shell.
  int guess = 0;
  for (int64_t first = 0; first < count; first += kLanes) {
    const Batch batch = load_batch(sorted, first);
    const __m256i group_distance = group_distances(groups, batch.box);
    Weighing weighing{splat(-1), _mm256_setzero_si256(),
                      _mm256_setzero_si256()};
    const int listed = list_candidates(groups, batch.box, group_distance,
                                       Shell{-1, guess}, list, 0);
    weigh_candidates(batch, splats, list, 0, listed, weighing);
    int reach = greatest_lane_value(weighing.least);
    if (reach == 0xFFFF) {
      reach = seed_reach(groups, batch, splats, group_distance, weighing.least);
    }
    // Every colour's nearest entries lie within the reach of the box: those
    // beyond the guess are in the second shell.
    if (reach > guess) {
      const int more = list_candidates(groups, batch.box, group_distance,
                                       Shell{guess, reach}, list, listed);
      weigh_candidates(batch, splats, list, listed, more, weighing);
    }
    write_indices(palette, keys, sorted.position + first,
                  static_cast<int>(std::min<int64_t>(kLanes, count - first)),
                  weighing, list, searched, nearest);
    const int farthest = greatest_lane_value(weighing.least);
    guess = std::min(0xFFFF, farthest + farthest / 2);
  }
}

const ColourBatchKernels kColourBatchAvx2 = {&nearest_in_batches_avx2};

}  // namespace kvo

#endif
