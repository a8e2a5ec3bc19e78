#include "palette/candidate_cells.h"

#include <algorithm>
#include <array>
#include <utility>

namespace kvo {
namespace {

int squared(int v) { return v * v; }

// The least and the greatest squared distance along one channel from a
// value to the range [low, high], without a branch on the value, so that
// the compiler may work out several entries at once.
int least_along(int value, int low, int high) {
  return squared(std::max({low - value, value - high, 0}));
}

int greatest_along(int value, int low, int high) {
  return squared(std::max(value - low, high - value));
}

int channel_of(uint32_t entry, int shift) {
  return static_cast<int>((entry >> shift) & 0xFFu);
}

int squared_distance(uint32_t entry, int red, int green, int blue) {
  return squared(red - channel_of(entry, 16)) +
         squared(green - channel_of(entry, 8)) +
         squared(blue - channel_of(entry, 0));
}

// The least of distance x 256 + position over a list, without a branch on
// each distance: the least distance from (red, green, blue) over the first
// position at it.
int least_distance_and_position(const uint32_t* list, int count, int red,
                                int green, int blue) {
  int least = 0x7FFFFFFF;
  for (int k = 0; k < count; ++k) {
    least = std::min(least, squared_distance(list[k], red, green, blue) << 8 | k);
  }
  return least;
}

// The greatest value over the cube from `low` (each channel low .. low +
// kCubeSide - 1) of d2(c, e) - d2(c, f) for listed entries e and f, which
// is 2 c (f - e) + e^2 - f^2 in each channel: at c's greatest value where
// f - e >= 0, else at its least.
int greatest_excess(uint32_t e, uint32_t f, const std::array<int, 3>& low) {
  int excess = 0;
  for (unsigned ch = 0; ch < 3; ++ch) {
    const int shift = 16 - 8 * static_cast<int>(ch);
    const int from = channel_of(e, shift);
    const int to = channel_of(f, shift);
    const int c =
        low[ch] + (to >= from ? static_cast<int>(CandidateCells::kCubeSide) - 1
                              : 0);
    excess += 2 * c * (to - from) + from * from - to * to;
  }
  return excess;
}

}  // namespace

int box_candidates(const uint32_t* from, int count,
                   const std::array<int, 3>& low, int side, uint32_t* to) {
  const auto box_distance = [&](uint32_t entry, auto along) {
    int sum = 0;
    for (int ch = 0; ch < 3; ++ch) {
      sum += along(channel_of(entry, 16 - 8 * ch), low[static_cast<unsigned>(ch)],
                   low[static_cast<unsigned>(ch)] + side - 1);
    }
    return sum;
  };
  int bound = 0x30000;  // above any squared distance
  for (int k = 0; k < count; ++k) {
    bound = std::min(bound, box_distance(from[k], greatest_along));
  }
  int kept = 0;
  for (int k = 0; k < count; ++k) {
    to[kept] = from[k];
    kept += box_distance(from[k], least_along) <= bound ? 1 : 0;
  }
  return kept;
}

std::optional<CandidateCells> CandidateCells::prepare(
    const ActivePalette& palette, const WorkingMemory& memory) {
  // Zero pages from the system: a call pays only for the pages of places it
  // touches, not for clearing 128 KiB (a sliced run prepares them each call).
  ZeroedTable<uint32_t> places =
      allocate_zeroed_table<uint32_t>(memory, kCells + kRegions);
  if (!places) return std::nullopt;
  // The whole palette listed first; only the part the listed cells and
  // regions fill after it is ever touched.
  const auto entries = static_cast<std::size_t>(palette.count);
  WorkingTable<uint32_t> lists = allocate_working_table<uint32_t>(
      memory, (std::size_t{1} + kCells + kRegions) * entries + kListOverrun);
  if (!lists) return std::nullopt;
  for (int k = 0; k < palette.count; ++k) {
    const auto i = static_cast<unsigned>(k);
    lists[i] = listed_entry(k, palette.red[i], palette.green[i],
                            palette.blue[i]);
  }
  // 1 MiB of cube words, and room for a block of answers per cube (16 MiB,
  // and three bytes for a 32-bit read of the last), of which a call touches
  // the pages of the words and blocks it uses.
  ZeroedTable<uint32_t> cubes = allocate_zeroed_table<uint32_t>(memory, kCubes);
  if (!cubes) return std::nullopt;
  WorkingTable<uint8_t> answers = allocate_working_table<uint8_t>(
      memory, std::size_t{kCubes} * kCubeColours + 3);
  if (!answers) return std::nullopt;
  return CandidateCells(palette, std::move(places), std::move(lists),
                        std::move(cubes), std::move(answers));
}

CandidateCells::CandidateCells(const ActivePalette& palette,
                               ZeroedTable<uint32_t> places,
                               WorkingTable<uint32_t> lists,
                               ZeroedTable<uint32_t> cubes,
                               WorkingTable<uint8_t> answers)
    : palette_(&palette),
      places_(std::move(places)),
      lists_(std::move(lists)),
      listed_(static_cast<uint32_t>(palette.count)),
      cubes_(std::move(cubes)),
      answers_(std::move(answers)) {}


uint32_t CandidateCells::list_box(uint32_t slot, const uint32_t* from,
                                  int count, const std::array<int, 3>& low,
                                  int side, BoxCandidates box_candidates) {
  const auto kept = static_cast<uint32_t>(
      box_candidates(from, count, low, side, lists_.get() + listed_));
  const uint32_t place = listed_ << kCountBits | (kept - 1);
  listed_ += kept;
  places_[slot] = place;
  return place;
}

uint32_t CandidateCells::list_cell(int cell, const CellSearches& searches) {
  const std::array<int, 3> low = {
      cell / (kCellsPerChannel * kCellsPerChannel) << kCellShift,
      cell / kCellsPerChannel % kCellsPerChannel << kCellShift,
      cell % kCellsPerChannel << kCellShift};
  const uint32_t region =
      static_cast<uint32_t>(((low[0] >> kRegionShift) * kRegionsPerChannel +
                             (low[1] >> kRegionShift)) *
                                kRegionsPerChannel +
                            (low[2] >> kRegionShift));
  uint32_t region_place = places_[kCells + region];
  if (region_place == 0) {
    const std::array<int, 3> region_low = {
        low[0] >> kRegionShift << kRegionShift,
        low[1] >> kRegionShift << kRegionShift,
        low[2] >> kRegionShift << kRegionShift};
    region_place = list_box(kCells + region, lists_.get(), palette_->count,
                            region_low, 1 << kRegionShift,
                            searches.box_candidates);
  }
  return list_box(static_cast<uint32_t>(cell),
                  lists_.get() + (region_place >> kCountBits),
                  static_cast<int>(region_place & kCountMask) + 1, low,
                  1 << kCellShift, searches.box_candidates);
}

std::array<int, 3> CandidateCells::cube_low(uint32_t cube) {
  std::array<int, 3> low{};
  for (unsigned ch = 0; ch < 3; ++ch) {
    const unsigned top = cube >> (14 - 4 * ch) & 0xFu;
    const unsigned next = cube >> (4 - 2 * ch) & 3u;
    low[ch] = static_cast<int>(top << 4 | next << 2);
  }
  return low;
}

int sole_entry_of_cube(const uint32_t* list, int count,
                       const std::array<int, 3>& low) {
  const int middle = static_cast<int>(CandidateCells::kCubeSide / 2);
  const int first = least_distance_and_position(list, count, low[0] + middle,
                                                low[1] + middle,
                                                low[2] + middle) &
                    0xFF;
  const uint32_t e = list[first];
  for (int k = 0; k < count; ++k) {
    if (k != first && greatest_excess(e, list[k], low) >= 0) return -1;
  }
  return static_cast<int>(e >> 24);
}

uint32_t CandidateCells::look_at_cube(uint32_t cube,
                                      const CellSearches& searches) {
  const std::array<int, 3> low = cube_low(cube);
  int count = 0;
  const uint32_t* list =
      candidates_of(low[0], low[1], low[2], count, searches);
  const int sole = searches.sole_entry(list, count, low);
  uint32_t word = static_cast<uint32_t>(sole) + 1;
  if (sole < 0) {
    // The least index the list (in index order) leaves out, if any.
    uint32_t mark = 0;
    while (mark < static_cast<uint32_t>(count) && list[mark] >> 24 == mark) {
      ++mark;
    }
    if (mark > 0xFF) mark = 0;
    word = kNoSoleEntry | mark << kMarkShift | blocks_;
    std::fill_n(block_of(word), kCubeColours, static_cast<uint8_t>(mark));
    ++blocks_;
  }
  cubes_[cube] = word;
  return word;
}

// The same answer as nearest_palette_index's loop over the listed entries,
// in two passes without a branch on each distance (a branch on which entry
// is nearer so far is taken at random on a diffused picture). The first finds the least
// distance and the first entry at it, from the least of distance x 256 +
// position (the list runs in index order, so the first position holds the
// lowest index); that entry is the answer unless a later one lies at the same
// distance, which the second pass settles with the tie-break in index order.
uint8_t nearest_in_list(const ActivePalette& palette, const uint32_t* list,
                        int count, int red, int green, int blue) {
  const int least =
      least_distance_and_position(list, count, red, green, blue);
  const int least_distance = least >> 8;
  const int first = least & 0xFF;
  int best = static_cast<int>(list[first] >> 24);
  if (least_distance == 0) return static_cast<uint8_t>(best);
  for (int k = first + 1; k < count; ++k) {
    const uint32_t entry = list[k];
    const int distance = squared_distance(entry, red, green, blue);
    const int index = static_cast<int>(entry >> 24);
    if (distance == least_distance &&
        candidate_wins_tie(palette, red, green, blue, index, best)) {
      best = index;
    }
  }
  return static_cast<uint8_t>(best);
}

}  // namespace kvo
