#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "palette/palette_threshold.h"
#include "support/test_pictures.h"
#include "support/twin_sets.h"

namespace kvo {
namespace {

class PaletteThresholdTwin : public test::TwinTest<kPaletteThresholdFamily> {};

// Every byte of up and down at random, both nonzero at once too: the twin
// must hold every sum as the reference does, whatever the offsets.
TEST_P(PaletteThresholdTwin, TheThresholdPassEqualsTheReference) {
  std::mt19937 random(1);
  for (int32_t count = 0; count <= kThresholdStretch; ++count) {
    const std::vector<uint32_t> pixels =
        test::random_argb(count + 1, 1, static_cast<uint32_t>(count));
    ThresholdStretch reference;
    for (std::size_t k = 0; k < reference.up.size(); ++k) {
      const auto choice = random() % 3;
      reference.up[k] = choice == 0 ? 0u : static_cast<uint32_t>(random());
      reference.down[k] = choice == 1 ? 0u : static_cast<uint32_t>(random());
      reference.keys[k] = 0xABCDEFu;
    }
    ThresholdStretch twin = reference;
    // From the second pixel: the pixels need not be aligned.
    scalar().threshold(pixels.data() + 1,
                       {reference.up.data(), reference.down.data()},
                       reference.keys.data(), count);
    this->twin().threshold(pixels.data() + 1, {twin.up.data(), twin.down.data()},
                           twin.keys.data(), count);
    ASSERT_EQ(twin.keys, reference.keys) << "count " << count;
  }
}

// Palettes of 1 to 256 entries with duplicates, transparent pixels, keys
// clustered so that cubes both with and without a sole entry are met again,
// stretches that end inside a vector, and no index plane.
TEST_P(PaletteThresholdTwin, TheResolvePassEqualsTheReference) {
  std::mt19937 random(2);
  for (const int count : {1, 2, 17, 255, 256}) {
    std::vector<uint8_t> entries(4 * static_cast<std::size_t>(count));
    for (uint8_t& byte : entries)
      byte = static_cast<uint8_t>(random() % 64 * 4);
    if (count > 4) std::copy_n(entries.begin(), 8, entries.end() - 8);
    const ActivePalette palette = load_active_palette(entries.data(), count);
    std::array<uint32_t, 256> colors{};
    for (int k = 0; k < count; ++k) {
      const auto e = static_cast<std::size_t>(4 * k);
      colors[static_cast<std::size_t>(k)] = uint32_t{entries[e + 2]} << 16 |
                                            uint32_t{entries[e + 1]} << 8 |
                                            entries[e];
    }
    auto scalar_cells = CandidateCells::prepare(palette, heap_working_memory());
    auto twin_cells = CandidateCells::prepare(palette, heap_working_memory());
    ASSERT_TRUE(scalar_cells && twin_cells);
    ThresholdTarget scalar_target{colors, &*scalar_cells};
    ThresholdTarget twin_target{colors, &*twin_cells};
    for (int round = 0; round < 6; ++round) {
      const int32_t stretch = round % 3 == 2 ? 13 : kThresholdStretch;
      std::vector<uint32_t> keys(kThresholdStretch);
      for (uint32_t& key : keys)
        key = static_cast<uint32_t>(random()) & 0x3F3F3Fu;
      const std::vector<uint32_t> pixels = test::random_argb(
          kThresholdStretch, 1, static_cast<uint32_t>(round));
      std::vector<uint32_t> scalar_pixels = pixels;
      std::vector<uint32_t> twin_pixels = pixels;
      std::vector<uint8_t> scalar_indices(pixels.size(), 0xEE);
      std::vector<uint8_t> twin_indices(pixels.size(), 0xEE);
      const bool plane = round != 3;
      scalar().resolve(scalar_pixels.data(),
                       plane ? scalar_indices.data() : nullptr, keys.data(),
                       stretch, scalar_target);
      this->twin().resolve(twin_pixels.data(),
                           plane ? twin_indices.data() : nullptr, keys.data(),
                           stretch, twin_target);
      ASSERT_EQ(twin_pixels, scalar_pixels) << count << " entries";
      ASSERT_EQ(twin_indices, scalar_indices) << count << " entries";
    }
  }
}

KVO_INSTANTIATE_TWIN_TESTS(PaletteThresholdTwin, kPaletteThresholdFamily);

}  // namespace
}  // namespace kvo
