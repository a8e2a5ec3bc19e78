/*
 * Sizes and maintains the ring of rows in which error waits for pixels not yet walked. The
 * kernel's deepest neighbour fixes the number of rows, which with the width fixes the buffer's
 * size; begin_call readies the buffer before a call walks any row.
 */
#include "reduce/diffusion_errors.h"

#include <algorithm>
#include <iterator>

namespace kvo {

int error_rows_of(const DiffusionKernel& kernel) {
  int deepest = 0;
  for (const DiffusionNeighbour& n : kernel.neighbours) {
    deepest = std::max(deepest, n.dy);
  }
  return 1 + deepest;
}

std::optional<int64_t> diffusion_error_count(int32_t width, int32_t kernel) {
  if (width < 1 || kernel < 0 ||
      kernel >= static_cast<int32_t>(std::size(kNumberedKernels))) {
    return std::nullopt;
  }
  // Floyd-Steinberg at width 10 needs 2 x (10 + 4) x 4 = 112 values; the sum is widened first, so
  // the largest width cannot overflow.
  const int64_t count =
      int64_t{error_rows_of(*kNumberedKernels[static_cast<unsigned>(kernel)])} *
      (int64_t{width} + 2 * kErrorMargin) * kErrorLanes;
  if (static_cast<uint64_t>(count) >
      static_cast<uint64_t>(PTRDIFF_MAX) / sizeof(int32_t)) {
    return std::nullopt;
  }
  return count;
}

void DiffusionErrors::clear_row(int32_t row) const {
  // With 3 ring rows, picture row 4 lies in ring row 1.
  int32_t* const first = values_ + (row % rows_) * stride_;
  std::fill(first, first + stride_, 0);
}

void DiffusionErrors::begin_call(int32_t start) const {
  int32_t* const end = values_ + rows_ * stride_;
  if (start == 0) {
    std::fill(values_, end, 0);
    return;
  }
  for (int32_t* value = values_; value != end; ++value) {
    *value = std::clamp(*value, -kMostArrivedError, kMostArrivedError);
  }
}

}  // namespace kvo
