/*
 * Runs each twin kernel and its scalar counterpart on the same rows and demands equal results, so
 * the scalar kernel supplies the expected values and none are written out by hand. The four tests
 * cover filling, alpha classification, range search and enlarging, each at widths from 1 to
 * kLongestTwinRow. The kernels that write get separate buffers with equal starting content, which
 * are then compared whole. The instantiation at the end supplies the parameters the tests run
 * with.
 */
#include "utility/pixel_kernels.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "support/kernel_rows.h"
#include "support/twin_sets.h"

namespace kvo {
namespace {

using test::kLongestTwinRow;
using test::twin_test_row;

constexpr uint32_t kCanary = 0xC0FFEE00u;

class PixelTwins : public test::TwinTest<kPixelKernelFamily> {};

TEST_P(PixelTwins, FillMatchesTheScalarKernelFromEveryStart) {
  for (int32_t width = 1; width <= kLongestTwinRow; ++width) {
    const std::vector<uint32_t> row = twin_test_row(width, 100 + width);
    for (int32_t start = 0; start < width; ++start) {
      for (const uint32_t color : {0x00336699u, 0x01000000u, 0xFFFFFFFFu}) {
        // The whole rows are compared, including the pixels before start, so a twin that writes
        // ahead of its first pixel fails too. Each step of start moves the address by four bytes,
        // which takes the twin through different alignments.
        std::vector<uint32_t> expected = row;
        std::vector<uint32_t> actual = row;
        scalar().fill_color_row(expected.data() + start, width - start, color);
        twin().fill_color_row(actual.data() + start, width - start, color);
        ASSERT_EQ(actual, expected) << "width " << width << " from " << start;
      }
    }
  }
}

// Each alpha from 0 to 255 at each position of otherwise opaque rows (or
// otherwise half-transparent ones), so every class and every early exit
// is met at every lane and in the tail.
TEST_P(PixelTwins, AlphaClassMatchesTheScalarKernelAtEveryPosition) {
  for (int32_t width = 1; width <= kLongestTwinRow; ++width) {
    for (const bool some_transparent : {false, true}) {
      std::vector<uint32_t> row = twin_test_row(width, 200 + width);
      for (size_t i = 0; i < row.size(); ++i) {
        // Picks pixels 1, 4, 7 and so on. At width 5, pixels 1 and 4 get alpha 0 and the others
        // 255; at width 1 none is picked, so both rounds use an opaque row.
        const bool transparent = some_transparent && i % 3 == 1;
        row[i] = (row[i] & 0x00FFFFFFu) | (transparent ? 0u : 0xFF000000u);
      }
      ASSERT_EQ(twin().alpha_class_row(row.data(), width),
                scalar().alpha_class_row(row.data(), width));
      for (int32_t at = 0; at < width; ++at) {
        for (uint32_t alpha = 0; alpha < 256; ++alpha) {
          std::vector<uint32_t> changed = row;
          // Only the top byte is replaced and the colour bytes stay. The shift binds tighter than
          // the |, so alpha 128 puts 0x80000000 into the cleared byte.
          changed[static_cast<size_t>(at)] =
              (changed[static_cast<size_t>(at)] & 0x00FFFFFFu) | alpha << 24;
          ASSERT_EQ(twin().alpha_class_row(changed.data(), width),
                    scalar().alpha_class_row(changed.data(), width))
              << "width " << width << " alpha " << alpha << " at " << at;
        }
      }
    }
  }
}

struct Bounds {
  uint32_t low;
  uint32_t high;
};

// A value just inside and just outside each bound at each position, over
// ranges that touch 0 and 0xFFFFFFFF, where an offset test could wrap.
TEST_P(PixelTwins, SearchMatchesTheScalarKernelAtEveryPosition) {
  // In each pair low is not above high. The last pair straddles the sign bit, where a signed
  // comparison would put the two bounds in the wrong order.
  const Bounds ranges[] = {{5, 10},
                           {7, 7},
                           {0, 0},
                           {0, 0x00FFFFFFu},
                           {0xFF000000u, 0xFFFFFFFFu},
                           {0xFFFFFFFFu, 0xFFFFFFFFu},
                           {0, 0xFFFFFFFFu},
                           {0x7FFFFFFFu, 0x80000000u}};
  for (const Bounds& range : ranges) {
    // Unsigned arithmetic wraps here on purpose: a low of 0 gives the probe 0xFFFFFFFF. Halving
    // before adding keeps the middle value from overflowing; {5, 10} gives 2 + 5 = 7, while {7, 7}
    // gives 3 + 3 = 6, one more value just below the range.
    const uint32_t probes[] = {range.low, range.high, range.low - 1,
                               range.high + 1, range.low / 2 + range.high / 2};
    for (int32_t width = 1; width <= kLongestTwinRow; ++width) {
      // A background that lies outside the range, unless it covers all.
      const uint32_t outside = range.low != 0 ? range.low - 1 : range.high + 1;
      for (int32_t at = 0; at < width; ++at) {
        for (const uint32_t probe : probes) {
          std::vector<uint32_t> row(static_cast<size_t>(width), outside);
          row[static_cast<size_t>(at)] = probe;
          // Starting at 0 puts the probe at its position within the row; starting at the probe
          // itself makes it the first pixel examined.
          for (const int32_t start : {0, at}) {
            ASSERT_EQ(
                twin().find_in_range_row(row.data() + start, width - start,
                                         range.low, range.high),
                scalar().find_in_range_row(row.data() + start, width - start,
                                           range.low, range.high))
                << "width " << width << " at " << at << " probe " << probe;
          }
        }
      }
    }
  }
}

// Every factor of each kind of twin loop, with a canary past the row's end.
TEST_P(PixelTwins, EnlargeMatchesTheScalarKernelAndStaysInItsRow) {
  for (int32_t factor = 1; factor <= 19; ++factor) {
    for (int32_t width = 1; width <= kLongestTwinRow; ++width) {
      const std::vector<uint32_t> row = twin_test_row(width, 300 + width);
      const auto out_size = static_cast<size_t>(width * factor);
      std::vector<uint32_t> expected(out_size + 8, kCanary);
      std::vector<uint32_t> actual(out_size + 8, kCanary);
      scalar().enlarge_row(row.data(), width, factor, expected.data());
      twin().enlarge_row(row.data(), width, factor, actual.data());
      ASSERT_EQ(actual, expected) << "width " << width << " x" << factor;
      // The comparison above would also pass if both kernels overran in the same way; this shows
      // that the first element past the row is still untouched.
      ASSERT_EQ(actual[out_size], kCanary);
    }
  }
}

KVO_INSTANTIATE_TWIN_TESTS(PixelTwins, kPixelKernelFamily);

}  // namespace
}  // namespace kvo
