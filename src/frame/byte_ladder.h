#pragma once

#include <array>
#include <cstdint>

namespace kvo {

// A function of a channel value, as a table over the 256 values.
using ValueFunction = std::array<uint8_t, 256>;

// Non-decreasing functions of a channel value, for the three channels of a
// pixel at once, written as a ladder: f(v) = the sum of the deltas of every
// rung whose threshold v has reached. Each rung holds one byte per channel
// in the pixel's layout (blue in bits 0-7 up to alpha in bits 24-31), so a
// vector twin climbs it for all channels of several pixels with one compare
// and one add a rung. A channel with fewer rungs than the others takes the
// last slots and pads the first ones with threshold 0 and delta 0, which
// every value reaches and which add nothing; so does the alpha byte.
//
// A ladder may carry a second function of each channel that changes only
// where the first one rises (the tiled thresholds' gap from the lower level
// to the upper one): g(v) = second_base + the second deltas of the rungs
// reached, byte by byte modulo 256, so that it may fall as well as rise.
struct LadderRung {
  uint32_t threshold;
  uint32_t delta;
  uint32_t second_delta;
};

struct ByteLadder {
  // Each rung costs a twin a compare and an add or two per vector of
  // pixels. About 32 of them take as long as the scalar kernels' table
  // look-ups (measured with BM_Posterize), so a ladder stops there.
  static constexpr int32_t kMostRungs = 32;

  // False when a channel has more rungs than kMostRungs (the rungs are then
  // left empty), or when a family finds its data beyond its twins
  // otherwise; its twins then leave the rows to the scalar kernels.
  bool climbable;
  int32_t rung_count;
  std::array<int32_t, 3> channel_rungs;  // red, green, blue
  uint32_t second_base;
  std::array<LadderRung, kMostRungs> rungs;
};

// The ladder of the functions rising[c] of the channels red, green and
// blue, each non-decreasing with value 0 at v = 0, and where given of the
// second functions second[c].
ByteLadder build_byte_ladder(
    const std::array<const ValueFunction*, 3>& rising,
    const std::array<const ValueFunction*, 3>& second = {});

}  // namespace kvo
