#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "palette/noise_steps.h"
#include "support/twin_sets.h"

namespace kvo {
namespace {

class NoiseStepsTwin : public test::TwinTest<kNoiseStepsFamily> {};

// Every spread, noise words at random with every byte value met, stretches
// that end inside a vector and start off a vector's alignment, and the steps
// written over the noise as the dithers write them.
TEST_P(NoiseStepsTwin, TheStepsEqualTheReference) {
  std::mt19937 random(3);
  std::vector<uint32_t> noise(301);
  for (std::size_t k = 0; k < noise.size(); ++k) {
    const auto b = static_cast<uint32_t>(k & 0xFFu);
    noise[k] = (static_cast<uint32_t>(random()) & 0xFF000000u) | b << 16 |
               (255 - b) << 8 | static_cast<uint32_t>(random() & 0xFFu);
  }
  for (int32_t spread = 0; spread <= kMostSpread; ++spread) {
    const ByteOffsetTable table = byte_offset_table(spread);
    for (const int32_t count : {0, 7, 8, 13, 300}) {
      std::vector<uint32_t> up(301, 0xAAAAAAAAu), down(301, 0xBBBBBBBBu);
      std::vector<uint32_t> twin_up = up, twin_down = down;
      scalar().steps(noise.data() + 1, count, table, up.data() + 1,
                     down.data() + 1);
      twin_up.assign(noise.begin(), noise.end());
      this->twin().steps(twin_up.data() + 1, count, table, twin_up.data() + 1,
                         twin_down.data() + 1);
      twin_up[0] = up[0];
      for (std::size_t k = static_cast<std::size_t>(count) + 1; k < up.size(); ++k) {
        twin_up[k] = up[k];
      }
      ASSERT_EQ(twin_up, up) << "spread " << spread << " count " << count;
      ASSERT_EQ(twin_down, down) << "spread " << spread << " count " << count;
    }
  }
}

// Seeds and first indices at random and where the index wraps past 2^32.
TEST_P(NoiseStepsTwin, TheHashEqualsTheReference) {
  std::mt19937 random(4);
  for (int trial = 0; trial < 40; ++trial) {
    const auto seed = static_cast<uint32_t>(random());
    const uint32_t first =
        trial % 2 == 0 ? static_cast<uint32_t>(random()) : 0xFFFFFFF5u;
    for (const int32_t count : {0, 5, 8, 21, 256}) {
      std::vector<uint32_t> reference(257, 0xCCCCCCCCu);
      std::vector<uint32_t> twin = reference;
      scalar().hash(seed, first, count, reference.data() + 1);
      this->twin().hash(seed, first, count, twin.data() + 1);
      ASSERT_EQ(twin, reference) << "seed " << seed << " count " << count;
    }
  }
}

}  // namespace

KVO_INSTANTIATE_TWIN_TESTS(NoiseStepsTwin, kNoiseStepsFamily);

}  // namespace kvo
