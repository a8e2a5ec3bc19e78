#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace kvodither {

// A threshold matrix for kvoMatrixDither, row-major.
struct ThresholdMatrix {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<int32_t> values;

  int32_t cells() const { return width * height; }
};

// The side x side Bayer matrix (side 2, 4, 8 or 16), holding 0 to
// side * side - 1 once each: bayer2 is 0 2 / 3 1, and each larger one
// repeats the one half its side with the values times 4 plus 0, 2, 3 and 1
// in its four quarters.
ThresholdMatrix bayer_matrix(int32_t side);

// bayer2, bayer4, bayer8 or bayer16, in any case; empty for any other name.
std::optional<ThresholdMatrix> named_bayer_matrix(std::string_view name);

std::span<const std::string_view> bayer_matrix_names();

}  // namespace kvodither
