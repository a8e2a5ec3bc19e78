/*
 * Scans each channel's table on its own and packs its jumps from rung 0 up into that channel's
 * byte lane, so the three scans share rungs without touching each other's bits.
 */
#include "reduce/byte_ladder.h"

#include <algorithm>
#include <cassert>

namespace kvo {

namespace {

// Puts the jumps of one channel function into the rungs, one a rung, in the
// byte lane at `shift`.
int32_t add_channel(const std::array<uint8_t, 256>& function, int shift,
                    ByteLadder& ladder) {
  assert(function[0] == 0);
  int32_t rung = 0;
  for (int v = 1; v < 256; ++v) {
    const auto value = static_cast<unsigned>(v);
    // Values 0, 0, 3, 3, 7 give threshold 2 with delta 3, then threshold 4 with delta 4.
    if (function[value] == function[value - 1]) continue;
    assert(function[value] > function[value - 1]);
    LadderRung& at = ladder.rungs[static_cast<unsigned>(rung++)];
    at.threshold |= value << shift;
    at.delta |= static_cast<uint32_t>(function[value] - function[value - 1])
                << shift;
  }
  return rung;
}

}  // namespace

ByteLadder build_byte_ladder(const std::array<uint8_t, 256>& red,
                             const std::array<uint8_t, 256>& green,
                             const std::array<uint8_t, 256>& blue) {
  // Must start zeroed: lanes are ORed in, and shorter channels leave theirs untouched as padding.
  ByteLadder ladder{};
  const int32_t red_rungs = add_channel(red, 16, ladder);
  const int32_t green_rungs = add_channel(green, 8, ladder);
  const int32_t blue_rungs = add_channel(blue, 0, ladder);
  ladder.rung_count = std::max({red_rungs, green_rungs, blue_rungs});
  return ladder;
}

}  // namespace kvo
