/*
 * Decides, cube by cube and on demand, whether one palette entry is nearest for a whole cube of
 * colours. sole_entry calls build_fine for a cube not yet looked at; that has build_coarse list
 * the candidates of the enclosing cube of 16, then tests only those. Both levels keep their
 * results, so a cube is worked out once. A zero word or count means "not looked at yet", which is
 * why the tables must start zeroed and stored values are shifted by one.
 */
#include "palette/nearest_cells.h"

#include <array>

namespace kvo {

namespace {

// A cube of the colour space: each channel from lo to lo + side - 1.
struct Cube {
  std::array<int, 3> lo;  // red, green, blue
  int side;
};

std::array<int, 3> entry_channels(const ActivePalette& palette, unsigned k) {
  return {palette.red[k], palette.green[k], palette.blue[k]};
}

// The greatest value over the cube of d2(c, e) - d2(c, f), which is
// 2 c (f - e) + e^2 - f^2 in each channel: at c = hi where f - e >= 0,
// else at c = lo.
int greatest_excess(const std::array<int, 3>& e, const std::array<int, 3>& f,
                    const Cube& cube) {
  int excess = 0;
  for (unsigned ch = 0; ch < 3; ++ch) {
    const int toward = f[ch] - e[ch];
    // The last value inside the cube is lo + side - 1. For e = 10, f = 20 and values 0 to 3, c is
    // 3 and the channel adds 60 + 100 - 400 = -240, the same as 49 - 289.
    const int c = toward >= 0 ? cube.lo[ch] + cube.side - 1 : cube.lo[ch];
    excess += 2 * c * toward + e[ch] * e[ch] - f[ch] * f[ch];
  }
  return excess;
}

// The nearest of the listed entries (a list that holds the nearest of the
// whole palette) to the colour, as the reference search finds it.
unsigned nearest_listed(const ActivePalette& palette, const uint8_t* listed,
                        uint32_t count, const std::array<int, 3>& colour) {
  const auto squared = [](int v) { return v * v; };
  // 196608, just above the greatest possible distance of 3 x 255^2 = 195075, so the first listed
  // entry always replaces it.
  int best_distance = 0x30000;
  unsigned best = listed[0];
  for (uint32_t k = 0; k < count; ++k) {
    const unsigned i = listed[k];
    const int distance = squared(colour[0] - palette.red[i]) +
                         squared(colour[1] - palette.green[i]) +
                         squared(colour[2] - palette.blue[i]);
    if (distance < best_distance) {
      best = i;
      best_distance = distance;
      // No later entry can be nearer, and a later one of the same colour is not compared for the
      // tie.
      if (distance == 0) break;
    } else if (distance == best_distance &&
               candidate_wins_tie(palette, colour[0], colour[1], colour[2],
                                  static_cast<int>(i),
                                  static_cast<int>(best))) {
      best = i;
    }
  }
  return best;
}

}  // namespace

std::optional<NearestCells> NearestCells::prepare(const ActivePalette& palette,
                                                  const WorkingMemory& memory) {
  ZeroedTable<uint16_t> fine =
      allocate_zeroed_table<uint16_t>(memory, kFineCells);
  if (!fine) return std::nullopt;
  ZeroedTable<uint8_t> coarse =
      allocate_zeroed_table<uint8_t>(memory, std::size_t{kCoarseCells} * 256);
  if (!coarse) return std::nullopt;
  ZeroedTable<uint16_t> counts =
      allocate_zeroed_table<uint16_t>(memory, kCoarseCells);
  if (!counts) return std::nullopt;
  return NearestCells(palette, std::move(fine), std::move(coarse),
                      std::move(counts));
}

uint32_t NearestCells::build_coarse(uint32_t coarse_cell) {
  // The count is stored plus one, so a full list of 256 is held as 257 and needs 16 bits.
  if (coarse_counts_[coarse_cell] != 0) return coarse_counts_[coarse_cell] - 1u;
  // The cell number holds four bits a channel, red highest: 0x3A5 starts at red 48, green 160,
  // blue 80.
  const Cube cube{{static_cast<int>(coarse_cell >> 8) * 16,
                   static_cast<int>((coarse_cell >> 4) & 0xFu) * 16,
                   static_cast<int>(coarse_cell & 0xFu) * 16},
                  16};
  std::array<uint8_t, 256> all;
  for (int k = 0; k < palette_->count; ++k) {
    all[static_cast<unsigned>(k)] = static_cast<uint8_t>(k);
  }
  // Comparing against any entry would give a list that misses no nearest one; the entry nearest
  // the centre serves to rule out more of the others.
  const std::array<int, 3> centre = {cube.lo[0] + 8, cube.lo[1] + 8,
                                     cube.lo[2] + 8};
  const auto centre_entry = entry_channels(
      *palette_,
      nearest_listed(*palette_, all.data(),
                     static_cast<uint32_t>(palette_->count), centre));
  uint8_t* listed = &coarse_[std::size_t{coarse_cell} * 256];
  uint32_t count = 0;
  for (int k = 0; k < palette_->count; ++k) {
    const auto f = entry_channels(*palette_, static_cast<unsigned>(k));
    // The centre's entry has an excess of exactly 0 against itself, so it is listed too and the
    // list is not empty.
    if (greatest_excess(centre_entry, f, cube) >= 0) {
      listed[count++] = static_cast<uint8_t>(k);
    }
  }
  coarse_counts_[coarse_cell] = static_cast<uint16_t>(count + 1);
  return count;
}

uint16_t NearestCells::build_fine(uint32_t cell) {
  const auto [red, green, blue] = fine_channels(cell);
  // Four fine cubes span a coarse one in each channel: fine channel 13 (values 52 to 55) falls in
  // coarse channel 3 (48 to 63).
  const uint32_t coarse_cell = (red >> 2) << 8 | (green >> 2) << 4 | blue >> 2;
  const uint32_t count = build_coarse(coarse_cell);
  const uint8_t* listed = &coarse_[std::size_t{coarse_cell} * 256];
  const Cube cube{{static_cast<int>(red) * 4, static_cast<int>(green) * 4,
                   static_cast<int>(blue) * 4},
                  4};
  const std::array<int, 3> corner = {cube.lo[0] + 2, cube.lo[1] + 2,
                                     cube.lo[2] + 2};
  // If one entry is nearest throughout the cube, it is nearest at this colour too, so it is the
  // only one that needs testing.
  const unsigned sole = nearest_listed(*palette_, listed, count, corner);
  const auto e = entry_channels(*palette_, sole);
  uint16_t word = static_cast<uint16_t>(sole + 1);
  for (uint32_t k = 0; k < count; ++k) {
    // Against itself the excess is 0, which would mark every cube as shared.
    if (listed[k] == sole) continue;
    // An excess of 0 is a tie at some colour and also makes the cube shared, as a second entry of
    // the same colour does.
    if (greatest_excess(e, entry_channels(*palette_, listed[k]), cube) >= 0) {
      word = kShared;
      break;
    }
  }
  fine_[cell] = word;
  return word;
}

}  // namespace kvo
