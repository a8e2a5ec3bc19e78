#include <algorithm>
#include <cstdint>

#include "frame/argument_checks.h"
#include "kvoDither.h"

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
  const uint32_t* end = pixels + picture->pixel_count();
  const uint32_t* match = std::find_if(pixels, end, [&](uint32_t value) {
    return low <= value && value <= high;
  });
  if (match == end) return kNotFound;
  const auto index = static_cast<int32_t>(match - pixels);
  const int32_t row = index / width;
  const int32_t column = index % width;
  // A first match the packed form cannot hold is not reported as some other
  // position: the answer is "no position to report".
  if (column >= kPackableColumns || row >= kPackableRows) return kNotFound;
  return column + row * kPackableColumns;
}
