#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "frame/working_memory.h"
#include "palette/nearest_palette.h"

namespace kvo {

// The colour cube cut into 32 x 32 x 32 cells, each listing only the palette
// entries that can be nearest to some colour inside it, so that a search
// visits a handful of entries instead of the whole palette. A cell's list is
// made the first time a colour in it is searched, so that a call pays only
// for the cells its colours fall in, and the lists are laid end to end in
// the order they were made, so that the cells a picture uses lie together.
//
// Why the answer is exactly nearest_palette_index's: the reference visits the
// entries in index order and its result depends only on the entries at the
// least distance d from the pixel, taken in index order. An earlier entry
// farther than d is displaced by the first entry at d (a strictly smaller
// distance), after which only entries at d compete, by the tie-break; when d
// is 0 the first of them ends the search. So any list that holds, in index
// order, every entry at distance d from the pixel gives the same answer.
// Let M be the least, over all entries, of the greatest squared distance
// from the entry to any colour of the cell. Every colour of the cell has some
// entry within M, so its least distance d is at most M; an entry at d from it
// is therefore no farther than M from the cell, and the list keeps every
// entry whose least squared distance to the cell is at most M. The list is
// never empty: the entry that gives M lies within M of the cell.
class CandidateCells {
 public:
  static constexpr int kCellShift = 3;  // a cell spans 8 values a channel
  static constexpr int kCellsPerChannel = 256 >> kCellShift;
  static constexpr int kCells =
      kCellsPerChannel * kCellsPerChannel * kCellsPerChannel;

  // A listed entry: its index in the top byte over its colour 0xRRGGBB.
  static uint32_t listed_entry(int index, int red, int green, int blue) {
    return static_cast<uint32_t>(index) << 24 |
           static_cast<uint32_t>(red) << 16 |
           static_cast<uint32_t>(green) << 8 | static_cast<uint32_t>(blue);
  }

  // The cells of `palette`, none of them listed yet; nullopt when their
  // tables cannot be allocated. The palette must outlive the cells.
  static std::optional<CandidateCells> prepare(const ActivePalette& palette,
                                               const WorkingMemory& memory);

  // The index nearest_palette_index gives for (red, green, blue), from the
  // cell's list through either search below.
  template <auto search>
  uint8_t nearest(int red, int green, int blue) {
    int count = 0;
    const uint32_t* list = candidates_of(red, green, blue, count);
    if (count == 1) return static_cast<uint8_t>(list[0] >> 24);
    return search(*palette_, list, count, red, green, blue);
  }

  // Any list may be read kListOverrun entries past its end, eight entries at
  // a time: the lists' table has that room after its last.
  static constexpr int kListOverrun = 7;

  // The listed entries of the cell that holds (red, green, blue), in index
  // order, listing the cell first if need be; `count` receives their number.
  const uint32_t* candidates_of(int red, int green, int blue, int& count) {
    const int cell =
        ((red >> kCellShift) * kCellsPerChannel + (green >> kCellShift)) *
            kCellsPerChannel +
        (blue >> kCellShift);
    uint32_t place = places_[static_cast<unsigned>(cell)];
    if (place == 0) place = list_cell(cell);
    count = static_cast<int>(place & kCountMask);
    return lists_.get() + (place >> kCountBits);
  }

  const ActivePalette& palette() const { return *palette_; }

 private:
  // A cell's place: where its list starts in lists_, over its length (1 to
  // 256); 0 while the cell is not listed.
  static constexpr int kCountBits = 9;
  static constexpr uint32_t kCountMask = (1u << kCountBits) - 1;
  // Every list starts below kCells x 256 entries, within the bits left.
  static_assert(int64_t{kCells} * 256 <= int64_t{1} << (32 - kCountBits));

  CandidateCells(const ActivePalette& palette, ZeroedTable<uint32_t> places,
                 WorkingTable<uint32_t> lists);

  // Lists the cell's candidates and returns its place.
  uint32_t list_cell(int cell);

  const ActivePalette* palette_;
  ZeroedTable<uint32_t> places_;   // per cell
  WorkingTable<uint32_t> lists_;   // room for every cell to list every entry
  uint32_t listed_ = 0;            // entries listed so far
};

// The index nearest_palette_index gives for (red, green, blue) when `list`
// holds, in index order, every entry that can lie nearest to it (a cell's
// list): the reference, which visits them one by one.
uint8_t nearest_in_list(const ActivePalette& palette, const uint32_t* list,
                        int count, int red, int green, int blue);

#if KVO_HAVE_AVX2_KERNELS
// The same from the distances to eight listed entries at a time, reading up
// to kListOverrun entries past the list's end (so only a list of the cells).
// Only for processors with AVX2.
uint8_t nearest_in_list_avx2(const ActivePalette& palette,
                             const uint32_t* list, int count, int red,
                             int green, int blue);
#endif

}  // namespace kvo
