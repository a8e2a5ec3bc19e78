#include "utility/value_search.h"

#include <algorithm>
#include <cassert>

#include "frame/argument_checks.h"
#include "kvoDither.h"
#include "utility/pixel_kernels.h"

namespace kvo {

int32_t find_in_range_row_scalar(const uint32_t* pixels, int32_t count,
                                 uint32_t low, uint32_t high) {
  assert(low <= high);
  // One unsigned comparison per pixel: below low, the offset wraps past
  // the span.
  const uint32_t span = high - low;
  const uint32_t* match =
      std::find_if(pixels, pixels + count,
                   [=](uint32_t value) { return value - low <= span; });
  return static_cast<int32_t>(match - pixels);
}

}  // namespace kvo

namespace {

constexpr int32_t kNotFound = -1;

// The result packs column + row x 65536 into a non-negative int32_t, which
// holds columns up to 65535 and rows up to 32767.
constexpr int32_t kPackableColumns = 65536;
constexpr int32_t kPackableRows = 32768;

}  // namespace

KVO_API int32_t kvoSearchARGB(const uint32_t* pixels, int32_t width,
                              int32_t height, uint32_t bound1,
                              uint32_t bound2) noexcept {
  const auto picture = kvo::check_picture(pixels, width, height);
  if (!picture) return kNotFound;
  const uint32_t low = std::min(bound1, bound2);
  const uint32_t high = std::max(bound1, bound2);
  const auto find_in_range_row = kvo::choose_kernels(kvo::kPixelKernelFamily).find_in_range_row;
  for (int32_t row = 0; row < height; ++row) {
    const int32_t column =
        find_in_range_row(pixels + row * width, width, low, high);
    if (column == width) continue;
    // A first match the packed form cannot hold is not reported as some
    // other position: the answer is "no position to report".
    if (column >= kPackableColumns || row >= kPackableRows) return kNotFound;
    return column + row * kPackableColumns;
  }
  return kNotFound;
}
