/*
 * Turns per-channel value tables into shared rungs, one for each place where a table rises. A
 * first pass counts the rises of each channel, and the largest count sets the ladder's height. If
 * that height fits, a second pass fills the rungs, using it to align shorter channels to the end.
 */
#include "frame/byte_ladder.h"

#include <algorithm>
#include <cassert>

namespace kvo {

namespace {

constexpr std::array<int, 3> kShifts = {16, 8, 0};  // red, green, blue

int32_t rises_of(const ValueFunction& function) {
  assert(function[0] == 0);
  int32_t rises = 0;
  for (unsigned v = 1; v < 256; ++v) {
    assert(function[v] >= function[v - 1]);
    rises += function[v] != function[v - 1] ? 1 : 0;
  }
  return rises;
}

// Puts the rises of one channel's functions into the last slots of the
// ladder, one a rung, in the byte lane at `shift`.
void add_channel(const ValueFunction& rising, const ValueFunction* second,
                 int shift, int32_t first_slot, ByteLadder& ladder) {
  auto slot = static_cast<unsigned>(first_slot);
  if (second != nullptr) {
    ladder.second_base |= static_cast<uint32_t>((*second)[0]) << shift;
  }
  for (unsigned v = 1; v < 256; ++v) {
    if (rising[v] == rising[v - 1]) {
      assert(second == nullptr || (*second)[v] == (*second)[v - 1]);
      continue;
    }
    LadderRung& at = ladder.rungs[slot++];
    at.threshold |= v << shift;
    at.delta |= static_cast<uint32_t>(rising[v] - rising[v - 1]) << shift;
    if (second != nullptr) {
      // A fall wraps within its byte: from 10 to 7 stores 253, and 10 + 253 is 7 modulo 256.
      at.second_delta |=
          static_cast<uint32_t>(((*second)[v] - (*second)[v - 1]) & 0xFF)
          << shift;
    }
  }
}

}  // namespace

ByteLadder build_byte_ladder(
    const std::array<const ValueFunction*, 3>& rising,
    const std::array<const ValueFunction*, 3>& second) {
  ByteLadder ladder{};
  for (size_t c = 0; c < 3; ++c) {
    ladder.channel_rungs[c] = rises_of(*rising[c]);
    ladder.rung_count = std::max(ladder.rung_count, ladder.channel_rungs[c]);
  }
  ladder.climbable = ladder.rung_count <= ByteLadder::kMostRungs;
  // Leaving before the fill keeps add_channel from indexing past the fixed rung array.
  if (!ladder.climbable) return ladder;
  for (size_t c = 0; c < 3; ++c) {
    // With 5, 3 and 5 rises, green starts at slot 2 and its lanes in slots 0 and 1 stay zero.
    add_channel(*rising[c], second[c], kShifts[c],
                ladder.rung_count - ladder.channel_rungs[c], ladder);
  }
  return ladder;
}

}  // namespace kvo
