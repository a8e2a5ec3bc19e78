/*
 * Builds Bayer threshold matrices by doubling from a single cell, and looks them up by name.
 */
#include "thresholds/bayer_matrix.h"

#include <cassert>
#include <string>

#include "wording.h"

namespace kvodither {
namespace {

// named_bayer_matrix compares against its own literals, so a new size has to be added there, here
// and in bayer_matrix's assert.
constexpr std::string_view kNames[] = {"bayer2", "bayer4", "bayer8",
                                       "bayer16"};

}  // namespace

ThresholdMatrix bayer_matrix(int32_t side) {
  assert(side == 2 || side == 4 || side == 8 || side == 16);
  ThresholdMatrix matrix{1, 1, {0}};
  static constexpr int32_t kQuarter[2][2] = {{0, 2}, {3, 1}};
  while (matrix.width < side) {
    const int32_t half = matrix.width;
    ThresholdMatrix larger{
        2 * half, 2 * half,
        std::vector<int32_t>(4 * size_t(half) * size_t(half))};
    for (int32_t y = 0; y < 2 * half; ++y) {
      for (int32_t x = 0; x < 2 * half; ++x) {
        // For the 4 x 4 cell x = 3, y = 1, half is 2: the smaller matrix gives 1 and the quarter
        // 2, so 4 * 1 + 2 = 6.
        larger.values[size_t(y) * 2 * size_t(half) + size_t(x)] =
            4 * matrix.values[size_t(y % half) * size_t(half) +
                              size_t(x % half)] +
            kQuarter[y / half][x / half];
      }
    }
    matrix = std::move(larger);
  }
  return matrix;
}

std::span<const std::string_view> bayer_matrix_names() { return kNames; }

std::optional<ThresholdMatrix> named_bayer_matrix(std::string_view given) {
  const std::string name = lower_case(given);
  if (name == "bayer2") return bayer_matrix(2);
  if (name == "bayer4") return bayer_matrix(4);
  if (name == "bayer8") return bayer_matrix(8);
  if (name == "bayer16") return bayer_matrix(16);
  return std::nullopt;
}

}  // namespace kvodither
