#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "reduce/diffusion_kernels.h"

namespace kvo {

// The host's buffer of the error not yet arrived in a run of the option
// diffusers (kvoDiffusionErrorCount values of int32_t): one ring row per row
// of the kernel's reach (1 + its deepest dy), row y in ring row y % rows,
// each row kErrorMargin columns either side of the picture's width, each
// column kErrorLanes lanes: blue, green, red (a pixel's byte order) and one
// never used, so that a column is one 128-bit vector. The shares past either end of a row land in
// the margins, which are never read; a row is cleared once walked, and so
// becomes the row `rows` below it.
inline constexpr int32_t kErrorMargin = 2;
inline constexpr int32_t kErrorLanes = 4;

// The most a pixel's arrived error can be in a real run, in domain units: a
// pixel's error is at most 65535 either way, each of its neighbours gets at
// most that x weight / divisor plus a half from the rounding, the weights
// of a kernel add up to its divisor at most and a pixel receives from each
// kernel neighbour once. Whatever the buffer holds at a call that continues
// a run is held to this first, so that no sum can overflow.
inline constexpr int32_t kMostArrivedError =
    65535 + static_cast<int32_t>(kMostKernelNeighbours) / 2;

// The number of values the buffer holds for a picture `width` pixels wide
// and a kernel number; nullopt for a width below 1, a kernel outside 0 to 8
// or a buffer beyond the reach of a pointer.
std::optional<int64_t> diffusion_error_count(int32_t width, int32_t kernel);

// The rows a kernel's error reaches, its own included.
int error_rows_of(const DiffusionKernel& kernel);

class DiffusionErrors {
 public:
  DiffusionErrors(int32_t* values, int32_t width, int rows)
      : values_(values),
        stride_(std::ptrdiff_t{kErrorLanes} * (width + 2 * kErrorMargin)),
        rows_(rows) {}

  // The lanes of column 0 of picture row `row`.
  int32_t* row(int32_t row) const {
    return values_ + (row % rows_) * stride_ + kErrorMargin * kErrorLanes;
  }

  // From a pixel's lanes to those of the pixel dy rows below and `shift`
  // columns along, in the ring.
  std::ptrdiff_t offset(int32_t row, int dy, int32_t shift) const {
    return ((row + dy) % rows_ - row % rows_) * stride_ +
           std::ptrdiff_t{shift} * kErrorLanes;
  }

  // Every value of a row zero, margins included.
  void clear_row(int32_t row) const;
  // The buffer for a call from walk position `start`: at 0 a run begins and
  // every value is cleared; later it continues, every value held to
  // +-kMostArrivedError, which leaves a real run's values as they are.
  void begin_call(int32_t start) const;

 private:
  int32_t* values_;
  std::ptrdiff_t stride_;
  int rows_;
};

}  // namespace kvo
