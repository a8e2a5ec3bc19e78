#include "utility/enlarge.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstring>

#include "frame/argument_checks.h"
#include "kvoDither.h"
#include "utility/pixel_kernels.h"

namespace kvo {

void enlarge_row_scalar(const uint32_t* source, int32_t count, int32_t factor,
                        uint32_t* destination) {
  assert(factor >= 1);
  for (int32_t x = 0; x < count; ++x) {
    destination = std::fill_n(destination, factor, source[x]);
  }
}

}  // namespace kvo

namespace {

// The destination's sides, or 0 when one of them does not fit int32_t.
int32_t enlarged_side(int32_t side, int32_t factor) {
  const int64_t enlarged = int64_t{side} * factor;
  return enlarged > INT32_MAX ? 0 : static_cast<int32_t>(enlarged);
}

}  // namespace

// Nearest-neighbour enlargement by replication: each destination row is
// built once pixel by pixel, and its factor - 1 copies below it are made
// with whole-row block copies.
KVO_API int32_t kvoZoom(const uint32_t* pixels, int32_t width, int32_t height,
                        uint32_t* destination, int32_t factor) noexcept {
  if (!kvo::check_picture(pixels, width, height) || factor < 1) return 0;
  // The destination is checked like any picture, its count in 64 bits.
  const auto enlarged =
      kvo::check_picture(destination, enlarged_side(width, factor),
                         enlarged_side(height, factor));
  if (!enlarged) return 0;
  const auto enlarge_row = kvo::choose_kernels(kvo::kPixelKernelFamily).enlarge_row;
  const int32_t out_width = enlarged->width;
  const size_t out_row_bytes = static_cast<size_t>(out_width) * 4;
  uint32_t* out_row = destination;
  for (int32_t y = 0; y < height; ++y) {
    enlarge_row(pixels + y * width, width, factor, out_row);
    uint32_t* copy = out_row + out_width;
    for (int32_t k = 1; k < factor; ++k, copy += out_width) {
      std::memcpy(copy, out_row, out_row_bytes);
    }
    out_row = copy;
  }
  return 1;
}
