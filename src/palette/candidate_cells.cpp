#include "palette/candidate_cells.h"

#include <algorithm>
#include <array>
#include <utility>

namespace kvo {
namespace {

constexpr int kCellSpan = 1 << CandidateCells::kCellShift;

int squared(int v) { return v * v; }

// The least and the greatest squared distance along one channel from a
// value to the cell's range [low, low + kCellSpan - 1].
int least_along(int value, int low) {
  const int high = low + kCellSpan - 1;
  return value < low ? squared(low - value)
                     : (value > high ? squared(value - high) : 0);
}

int greatest_along(int value, int low) {
  const int high = low + kCellSpan - 1;
  return squared(std::max(value - low, high - value));
}

int channel_of(uint32_t entry, int shift) {
  return static_cast<int>((entry >> shift) & 0xFFu);
}

}  // namespace

std::optional<CandidateCells> CandidateCells::prepare(
    const ActivePalette& palette, const WorkingMemory& memory) {
  // Zero pages from the system: a call pays only for the pages of places it
  // touches, not for clearing 128 KiB (a sliced run prepares them each call).
  ZeroedTable<uint32_t> places =
      allocate_zeroed_table<uint32_t>(memory, kCells);
  if (!places) return std::nullopt;
  // Only the part the listed cells fill is ever touched.
  WorkingTable<uint32_t> lists = allocate_working_table<uint32_t>(
      memory, std::size_t{kCells} * static_cast<std::size_t>(palette.count) +
                  kListOverrun);
  if (!lists) return std::nullopt;
  return CandidateCells(palette, std::move(places), std::move(lists));
}

CandidateCells::CandidateCells(const ActivePalette& palette,
                               ZeroedTable<uint32_t> places,
                               WorkingTable<uint32_t> lists)
    : palette_(&palette), places_(std::move(places)), lists_(std::move(lists)) {}

uint32_t CandidateCells::list_cell(int cell) {
  const ActivePalette& palette = *palette_;
  const int red_low = (cell / (kCellsPerChannel * kCellsPerChannel)) * kCellSpan;
  const int green_low = (cell / kCellsPerChannel % kCellsPerChannel) * kCellSpan;
  const int blue_low = (cell % kCellsPerChannel) * kCellSpan;
  int bound = 0x30000;  // above any squared distance
  for (int k = 0; k < palette.count; ++k) {
    const auto i = static_cast<unsigned>(k);
    bound = std::min(bound, greatest_along(palette.red[i], red_low) +
                                greatest_along(palette.green[i], green_low) +
                                greatest_along(palette.blue[i], blue_low));
  }
  uint32_t* list = lists_.get() + listed_;
  uint32_t count = 0;
  for (int k = 0; k < palette.count; ++k) {
    const auto i = static_cast<unsigned>(k);
    if (least_along(palette.red[i], red_low) +
            least_along(palette.green[i], green_low) +
            least_along(palette.blue[i], blue_low) <=
        bound) {
      list[count++] =
          listed_entry(k, palette.red[i], palette.green[i], palette.blue[i]);
    }
  }
  const uint32_t place = listed_ << kCountBits | count;
  listed_ += count;
  places_[static_cast<unsigned>(cell)] = place;
  return place;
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
  int least = 0x7FFFFFFF;
  for (int k = 0; k < count; ++k) {
    const uint32_t entry = list[k];
    const int distance = squared(red - channel_of(entry, 16)) +
                         squared(green - channel_of(entry, 8)) +
                         squared(blue - channel_of(entry, 0));
    least = std::min(least, distance << 8 | k);
  }
  const int least_distance = least >> 8;
  const int first = least & 0xFF;
  int best = static_cast<int>(list[first] >> 24);
  if (least_distance == 0) return static_cast<uint8_t>(best);
  for (int k = first + 1; k < count; ++k) {
    const uint32_t entry = list[k];
    const int distance = squared(red - channel_of(entry, 16)) +
                         squared(green - channel_of(entry, 8)) +
                         squared(blue - channel_of(entry, 0));
    const int index = static_cast<int>(entry >> 24);
    if (distance == least_distance &&
        candidate_wins_tie(palette, red, green, blue, index, best)) {
      best = index;
    }
  }
  return static_cast<uint8_t>(best);
}

}  // namespace kvo
