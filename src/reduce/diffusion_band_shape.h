#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "reduce/diffusion_kernels.h"

namespace kvo {

// The rows of a band, its byte lanes: the rows it diffuses and the one or
// two rows below them, which take its shares.
inline constexpr int kBandRows = 32;

// How far row y + 1 of a band runs behind row y, in columns, and how far
// ahead a pixel's shares reach, in the band's steps (one step advances every
// row by one column).
//
// A pixel takes shares from the row above at dx = min..max, in the steps
// t - lag - dx, and from its own row in the steps t - dx. Those from the row
// above come first in the walk, so the last of them may share a step with
// the first of its own row's (which a step hands on after the row above's)
// but no later: lag >= (largest dx in the row) - (smallest dx below). Shares
// from two rows above, lag steps earlier still, come first of all.
template <const DiffusionKernel& kKernel>
struct BandShape {
  static constexpr int rows_below() {
    int rows = 0;
    for (const DiffusionNeighbour& n : kKernel.neighbours) {
      rows = std::max(rows, n.dy);
    }
    return rows;
  }

  static constexpr int lag() {
    int in_row = 0;
    int below = 0;
    for (const DiffusionNeighbour& n : kKernel.neighbours) {
      if (n.dy == 0) in_row = std::max(in_row, n.dx);
      if (n.dy == 1) below = std::min(below, n.dx);
    }
    return std::max(in_row - below, 1);
  }

  static constexpr int reach() {
    int steps = 0;
    for (const DiffusionNeighbour& n : kKernel.neighbours) {
      steps = std::max(steps, n.dy * lag() + n.dx);
    }
    return steps;
  }

  static constexpr int kRowsBelow = rows_below();
  static constexpr int kLag = lag();
  static constexpr int kReach = reach();
};

inline constexpr int kMostBandLag =
    std::max({BandShape<kFloydSteinberg>::kLag, BandShape<kBurkes>::kLag,
              BandShape<kSierraTwoRow>::kLag, BandShape<kAtkinson>::kLag});

static_assert(BandShape<kFloydSteinberg>::kLag == 2);
static_assert(BandShape<kBurkes>::kLag == 4);
static_assert(BandShape<kAtkinson>::kLag == 3);

// The pixels a band keeps for pictures `width` wide: every lane skewed by
// its lag, the two blocks of eight steps read ahead past the last one, and
// room to align them to a cache line.
constexpr std::size_t band_scratch_pixels(int32_t width) {
  return (static_cast<std::size_t>(width) +
          std::size_t{kBandRows - 1} * kMostBandLag + 16) *
             kBandRows +
         16;
}

}  // namespace kvo
