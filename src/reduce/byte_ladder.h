#pragma once

#include <array>
#include <cstdint>

namespace kvo {

// A non-decreasing function of a channel value, for the three channels of a
// pixel at once, written as a ladder: f(v) = the sum of the deltas of every
// rung whose threshold v has reached. Each rung holds one byte per channel
// in the pixel's layout (blue in bits 0-7 up to alpha in bits 24-31), so a
// vector twin climbs it for all channels of several pixels with one compare
// and one add a rung. A channel with fewer steps than the others pads its
// lanes with threshold 0 and delta 0, which add nothing; so does the alpha
// byte.
struct LadderRung {
  uint32_t threshold;
  uint32_t delta;
};

struct ByteLadder {
  int32_t rung_count;
  std::array<LadderRung, 255> rungs;
};

// The ladder of the three channel functions red[v], green[v], blue[v], each
// non-decreasing with value 0 at v = 0.
ByteLadder build_byte_ladder(const std::array<uint8_t, 256>& red,
                             const std::array<uint8_t, 256>& green,
                             const std::array<uint8_t, 256>& blue);

}  // namespace kvo
