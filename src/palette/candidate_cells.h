#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "frame/working_memory.h"
#include "palette/nearest_palette.h"

namespace kvo {

// The index nearest_palette_index gives for (red, green, blue) when `list`
// holds, in index order, every entry that can lie nearest to it (a cell's
// list): the reference, which visits them one by one.
uint8_t nearest_in_list(const ActivePalette& palette, const uint32_t* list,
                        int count, int red, int green, int blue);

#if KVO_HAVE_AVX2_KERNELS
// The same from the distances to eight listed entries at a time, reading up
// to CandidateCells::kListOverrun entries past the list's end (so only a
// list of the cells).
// Only for processors with AVX2.
uint8_t nearest_in_list_avx2(const ActivePalette& palette,
                             const uint32_t* list, int count, int red,
                             int green, int blue);

// Each colour of the cube of CandidateCells::kCubeSide values a channel from
// `low` searched through the cube's own list, made from `list` (its cell's)
// as a cell's list is made from its region's, into the cube's block (in
// the order of CandidateCells::within_cube): eight colours a vector, each
// lane with a tie settled by nearest_in_list.
// Only for processors with AVX2.
void fill_block_avx2(const ActivePalette& palette, const uint32_t* list,
                     int count, const std::array<int, 3>& low, uint8_t* block);
#endif

// The index of the sole entry of the cube of CandidateCells::kCubeSide
// values a channel from `low`, from the list of its cell, or -1 when it has
// none (see CandidateCells).
int sole_entry_of_cube(const uint32_t* list, int count,
                       const std::array<int, 3>& low);
using SoleEntryOfCube = int (*)(const uint32_t* list, int count,
                                const std::array<int, 3>& low);

#if KVO_HAVE_AVX2_KERNELS
// The same, eight listed entries a vector, reading up to
// CandidateCells::kListOverrun entries past the list's end.
// Only for processors with AVX2.
int sole_entry_of_cube_avx2(const uint32_t* list, int count,
                            const std::array<int, 3>& low);
#endif

// The entries of `from` (in index order, and holding every entry at the
// least distance from each colour of the box of `side` values a channel
// from `low`) that can be nearest to some colour of the box, into `to`, in
// index order (see CandidateCells); returns their number.
int box_candidates(const uint32_t* from, int count,
                   const std::array<int, 3>& low, int side, uint32_t* to);
using BoxCandidates = int (*)(const uint32_t* from, int count,
                              const std::array<int, 3>& low, int side,
                              uint32_t* to);

#if KVO_HAVE_AVX2_KERNELS
// The same, eight entries a vector, reading up to
// CandidateCells::kListOverrun entries past `from`'s end and writing up to
// as many past `to`'s room for `count` entries.
// Only for processors with AVX2.
int box_candidates_avx2(const uint32_t* from, int count,
                        const std::array<int, 3>& low, int side, uint32_t* to);
#endif

// How the cells list a box and find a cube's sole entry for a list search:
// through the vector twins beside the vector search.
struct CellSearches {
  SoleEntryOfCube sole_entry;
  BoxCandidates box_candidates;
};
template <auto search>
inline constexpr CellSearches kCellSearches = {&sole_entry_of_cube,
                                               &box_candidates};
#if KVO_HAVE_AVX2_KERNELS
template <>
inline constexpr CellSearches kCellSearches<&nearest_in_list_avx2> = {
    &sole_entry_of_cube_avx2, &box_candidates_avx2};
#endif

// Whether a list search fills the rest of a cube's block at once, through
// fill_block_avx2, once a second colour of the cube is asked.
template <auto search>
inline constexpr bool kFillsBlocksByVector = false;
#if KVO_HAVE_AVX2_KERNELS
template <>
inline constexpr bool kFillsBlocksByVector<&nearest_in_list_avx2> = true;
#endif

// The exact nearest palette entry of any colour, from what a call learns
// about the cells of the colour cube the first time it meets a colour in
// them, in two layers:
//
// - Cells of 8 values a channel list the entries that can be nearest to some
//   colour inside them, so that a search visits a handful of entries
//   instead of the whole palette. A cell's list is made from the list of its
//   region of 32 values a channel, made in turn from the whole palette, so
//   that making a cell's list visits a few dozen entries. The lists are laid
//   end to end in the order they were made, so that the cells a picture
//   uses lie together.
// - Cubes of 4 values a channel inside them record the entry nearest every
//   one of their colours when one entry alone is (most cubes), so that most
//   colours need neither a search nor a table of their own. In a cube that
//   has no sole entry each colour is searched once, through its cell's
//   list, and its answer kept in the cube's block of 64 bytes; a byte not
//   searched yet holds the cube's mark, an index its cell does not list.
//   The AVX2 search fills the whole block, eight colours a vector, when a
//   second colour of the cube is asked: a picture that meets a cube twice
//   tends to meet it often, and one that meets a colour or two of each cube
//   then pays for those alone.
//
// Why a list's search gives exactly nearest_palette_index's answer: the
// reference visits the entries in index order and its result depends only
// on the entries at the least distance d from the pixel, taken in index
// order. An earlier entry farther than d is displaced by the first entry at
// d (a strictly smaller distance), after which only entries at d compete, by
// the tie-break; when d is 0 the first of them ends the search. So any list
// that holds, in index order, every entry at distance d from the pixel gives
// the same answer. A box (a region, a cell, or a cube whose block the AVX2
// search fills) is listed from a list L that holds every entry at the
// least distance from each of its colours (the whole palette, the region's
// list for a cell, the cell's for a cube). Let M be the least, over
// the entries of L, of the greatest squared distance from the entry to any
// colour of the box. Every colour of the box has an entry within M, so its
// least distance d is at most M; an entry at d from it is in L and no
// farther than M from the box, and the box's list keeps every entry of L
// whose least squared distance to the box is at most M. So the box's list
// holds every entry at the least distance from each of its colours, as the
// rule needs of L, and an entry it leaves out is strictly farther from each
// of them than the nearest. The list is never empty: the entry that gives M
// lies within M of the box.
//
// Why a cube's sole entry is exact: for entries e and f, d2(c, e) - d2(c, f)
// is linear in the colour c, so its greatest value over a cube lies at a
// corner found channel by channel. Take e, the first listed entry at the
// least distance from one colour of the cube (no tie-break is needed: an
// entry tied with e there has a greatest value of at least 0); when that
// greatest value is below 0 for every other entry f of the cell's list, e
// is strictly nearer than each of them (and, by the above, than every entry
// the list leaves out) at every colour of the cube, so it is the
// reference's answer there. Otherwise the cube has no sole entry; a
// duplicate of e's colour, at an equal distance everywhere, makes it so.
class CandidateCells {
 public:
  static constexpr int kCellShift = 3;  // a cell spans 8 values a channel
  static constexpr int kCellsPerChannel = 256 >> kCellShift;
  static constexpr int kCells =
      kCellsPerChannel * kCellsPerChannel * kCellsPerChannel;

  // A region spans 32 values a channel: its list, made from the whole
  // palette, is what the lists of its cells are made from.
  static constexpr int kRegionShift = 5;
  static constexpr int kRegionsPerChannel = 256 >> kRegionShift;
  static constexpr int kRegions =
      kRegionsPerChannel * kRegionsPerChannel * kRegionsPerChannel;

  static constexpr int kCubeShift = 2;  // a cube spans 4 values a channel
  static constexpr uint32_t kCubeSide = 1u << kCubeShift;
  static constexpr uint32_t kCubesPerChannel = 256u >> kCubeShift;
  static constexpr uint32_t kCubeColours = kCubeSide * kCubeSide * kCubeSide;
  static_assert(kCubeShift < kCellShift, "a cube lies inside one cell");

  // A cube's word: 0 until looked at; the sole entry's index + 1; or
  // kNoSoleEntry with the cube's mark at kMarkShift over the number of its
  // block of answers, and kSearchedOnce once a colour of the cube has been
  // searched. The mark is an index the cell does not list, which no answer
  // can be; when the cell lists all 256 indices it is 0, and an answer 0 is
  // searched again each time (never through a whole block), which costs
  // time but changes nothing.
  static constexpr uint32_t kNoSoleEntry = 0x80000000u;
  static constexpr uint32_t kSearchedOnce = 0x40000000u;
  static constexpr int kMarkShift = 18;
  static constexpr uint32_t kBlockMask = (1u << kMarkShift) - 1;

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

  // The index nearest_palette_index gives for (red, green, blue): the cube's
  // sole entry, or else the colour's answer in the cube's block, searched
  // through either list search above the first time it is asked.
  template <auto search>
  uint8_t nearest(int red, int green, int blue) {
    const uint32_t cube = cube_of(red, green, blue);
    uint32_t word = cubes_[cube];
    if (word == 0) word = look_at_cube(cube, kCellSearches<search>);
    if (word < kNoSoleEntry) return static_cast<uint8_t>(word - 1);
    return answer_in_block<search>(cube, word, red, green, blue);
  }
  // The same for a colour key (0x00RRGGBB).
  template <auto search>
  uint8_t nearest_of_key(uint32_t key) {
    return nearest<search>(static_cast<int>(key >> 16),
                           static_cast<int>((key >> 8) & 0xFFu),
                           static_cast<int>(key & 0xFFu));
  }

  // The cube of a colour: the top four bits of red, green and blue, then
  // the next two of each, so that the 64 cubes of a box of 16 values a
  // channel have their words in four neighbouring cache lines, and a vector
  // twin forms the number from the key's bytes with two multiply-adds.
  static uint32_t cube_of(int red, int green, int blue) {
    static_assert(kCubeShift == 2, "the cube's number takes two bits below four");
    const auto r = static_cast<uint32_t>(red);
    const auto g = static_cast<uint32_t>(green);
    const auto b = static_cast<uint32_t>(blue);
    return (r >> 4) << 14 | (g >> 4) << 10 | (b >> 4) << 6 |
           (r >> 2 & 3u) << 4 | (g >> 2 & 3u) << 2 | (b >> 2 & 3u);
  }
  static uint32_t cube_of_key(uint32_t key) {
    return cube_of(static_cast<int>(key >> 16),
                   static_cast<int>((key >> 8) & 0xFFu),
                   static_cast<int>(key & 0xFFu));
  }

  // The cube's word, looking at the cube first if need be.
  uint32_t cube_word(uint32_t cube) {
    const uint32_t word = cubes_[cube];
    return word != 0 ? word
                     : look_at_cube(cube, kCellSearches<&nearest_in_list>);
  }

  // The place of a colour in its cube's block.
  static uint32_t within_cube(int red, int green, int blue) {
    return ((static_cast<uint32_t>(red) & (kCubeSide - 1)) << (2 * kCubeShift)) |
           ((static_cast<uint32_t>(green) & (kCubeSide - 1)) << kCubeShift) |
           (static_cast<uint32_t>(blue) & (kCubeSide - 1));
  }

  // The answer for a colour of a cube without a sole entry, given its word:
  // searched alone, or with the rest of the block where the search fills
  // blocks and the cube has been searched before.
  template <auto search>
  uint8_t answer_in_block([[maybe_unused]] uint32_t cube, uint32_t word,
                          int red, int green, int blue) {
    uint8_t* block = block_of(word);
    uint8_t& answer = block[within_cube(red, green, blue)];
    if (answer != mark_of(word)) return answer;
    int count = 0;
    const uint32_t* list =
        candidates_of(red, green, blue, count, kCellSearches<search>);
#if KVO_HAVE_AVX2_KERNELS
    if constexpr (kFillsBlocksByVector<search>) {
      if ((word & kSearchedOnce) != 0 && count < 256) {
        fill_block_avx2(*palette_, list, count, cube_low(cube), block);
        return answer;
      }
      cubes_[cube] = word | kSearchedOnce;
    }
#endif
    answer = search(*palette_, list, count, red, green, blue);
    return answer;
  }

  // The least colour of a cube.
  static std::array<int, 3> cube_low(uint32_t cube);

  static uint8_t mark_of(uint32_t word) {
    return static_cast<uint8_t>(word >> kMarkShift);
  }

  // The tables of cube words and of blocks, for a vector twin that gathers
  // them: a word read 0 is to be asked of cube_word, an answer read as the
  // cube's mark of answer_in_block, and the blocks may be read three bytes
  // past the last, 32 bits at a time.
  const uint32_t* cube_words() const { return cubes_.get(); }
  const uint8_t* blocks() const { return answers_.get(); }

  // Any list may be read kListOverrun entries past its end, eight entries at
  // a time: the lists' table has that room after its last.
  static constexpr int kListOverrun = 7;

  // The listed entries of the cell that holds (red, green, blue), in index
  // order, listing the cell first if need be, through `searches`; `count`
  // receives their number.
  const uint32_t* candidates_of(
      int red, int green, int blue, int& count,
      const CellSearches& searches = kCellSearches<&nearest_in_list>) {
    const int cell =
        ((red >> kCellShift) * kCellsPerChannel + (green >> kCellShift)) *
            kCellsPerChannel +
        (blue >> kCellShift);
    uint32_t place = places_[static_cast<unsigned>(cell)];
    if (place == 0) place = list_cell(cell, searches);
    count = static_cast<int>(place & kCountMask) + 1;
    return lists_.get() + (place >> kCountBits);
  }

  const ActivePalette& palette() const { return *palette_; }

 private:
  static constexpr uint32_t kCubes =
      kCubesPerChannel * kCubesPerChannel * kCubesPerChannel;

  // A cell's or a region's place: where its list starts in lists_, over its
  // length (1 to 256) less 1; 0 while it is not listed (no list of a cell or
  // a region starts at 0, where the whole palette lies). The regions' places
  // follow the cells'.
  static constexpr int kCountBits = 8;
  static constexpr uint32_t kCountMask = (1u << kCountBits) - 1;
  // Every list starts within the whole palette's list and one list of 256
  // entries for each cell and region, within the bits left.
  static_assert(int64_t{1 + kCells + kRegions} * 256 <=
                int64_t{1} << (32 - kCountBits));

  CandidateCells(const ActivePalette& palette, ZeroedTable<uint32_t> places,
                 WorkingTable<uint32_t> lists, ZeroedTable<uint32_t> cubes,
                 WorkingTable<uint8_t> answers);

  uint8_t* block_of(uint32_t word) const {
    return answers_.get() + std::size_t{word & kBlockMask} * kCubeColours;
  }

  // Lists the cell's candidates, from its region's list (listing the region
  // first if need be), and returns its place.
  uint32_t list_cell(int cell, const CellSearches& searches);
  // Lists the candidates from `from` of the box of `side` values a channel
  // from `low`, sets its place at `slot` of places_ and returns it.
  uint32_t list_box(uint32_t slot, const uint32_t* from, int count,
                    const std::array<int, 3>& low, int side,
                    BoxCandidates box_candidates);
  // Finds the cube's sole entry, through `searches`, or gives it a block,
  // and returns its word.
  uint32_t look_at_cube(uint32_t cube, const CellSearches& searches);

  const ActivePalette* palette_;
  ZeroedTable<uint32_t> places_;   // per cell, then per region
  // The whole palette, then room for every cell and region to list every
  // entry.
  WorkingTable<uint32_t> lists_;
  uint32_t listed_;                // entries listed so far
  ZeroedTable<uint32_t> cubes_;    // per cube, its word
  // Per block, each colour's answer or the cube's mark; blocks are given out
  // in the order cubes are met, so only the pages of those cost.
  WorkingTable<uint8_t> answers_;
  uint32_t blocks_ = 0;            // blocks given out so far
};

}  // namespace kvo
