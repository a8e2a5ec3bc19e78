#pragma once

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

#include "frame/argument_checks.h"
#include "frame/working_memory.h"
#include "reduce/option_diffusion.h"

namespace kvo {

// Several rows of an option diffusion worked at once, each `lag` columns
// behind the row above it, so that the serial chains of their pixels (each
// pixel's quantiser waits on the error of the one before it) overlap on one
// core. The lag follows from the kernel's table: it is the least at which
// every pixel still takes its shares in the order of a row-by-row pass (the
// rows above first, the lowest of them last, left to right in each, then
// its own row), so the bytes are a row-by-row pass's.
//
// The walk still reads its clock at the end of each row, in row order: it
// asks for one row at a time (finish_row), which works the band of rows in
// flight until that row is done. A band starts with a copy of the rows it
// can reach; when a slice ends part way through a band, settle puts them
// back and works again, row by row, the rows the slice has finished, so
// that the rows below are left exactly as a row-by-row pass leaves them.
class RowsInFlight {
 public:
  static constexpr int32_t kRows = 4;

  // The lag of the plan's kernel, or 0 when its rows cannot be in flight
  // (serpentine rows run against each other).
  static int32_t lag_of(const OptionDiffusionPlan& plan);

  // The band and its copies for `size`, or a RowsInFlight that is not
  // engaged when the plan's rows cannot be in flight; nullopt when the
  // copies cannot be allocated. `indices` may be null.
  static std::optional<RowsInFlight> prepare(const OptionDiffusionPlan& plan,
                                             const PictureSize& size,
                                             bool with_indices,
                                             const WorkingMemory& memory);

  bool engaged() const { return lag_ != 0; }

  // Works the band until `row` is done, starting a band at `row` when it
  // lies past the current one, each pixel through
  // work_pixel(row, column, active neighbours). Every row above `row` is
  // done.
  template <typename WorkPixel>
  void finish_row(const uint32_t* pixels, const uint8_t* indices,
                  const PictureSize& size, int32_t row,
                  const OptionDiffusionPlan& plan, WorkPixel&& work_pixel) {
    assert(engaged());
    if (row >= band_end_) begin_band(pixels, indices, size, row, plan);
    const int32_t until = size.width + (row - band_first_) * lag_;
    const int32_t width = size.width;
    // At step s, row band_first_ + i of the band works its pixel s - i x
    // lag, the rows in order.
    for (; step_ < until; ++step_) {
      for (int32_t i = 0; i < band_rows_; ++i) {
        const int32_t x = step_ - i * lag_;
        if (x < 0) break;
        if (x >= width) continue;
        work_pixel(band_first_ + i, x, active_[static_cast<std::size_t>(i)]);
      }
    }
  }

  // After a walk that stopped before `next_row`: when rows from there on
  // were begun, the band's rows are put back as they were before it and its
  // rows up to `next_row` worked again through redo_row(row).
  template <typename RedoRow>
  void settle(uint32_t* pixels, uint8_t* indices, const PictureSize& size,
              int32_t next_row, RedoRow&& redo_row) {
    if (band_end_ <= next_row) return;
    const std::size_t width = static_cast<std::size_t>(size.width);
    const std::size_t first = static_cast<std::size_t>(band_first_) * width;
    std::memcpy(pixels + first, pixel_copy_.get(),
                static_cast<std::size_t>(copied_rows_) * width *
                    sizeof(uint32_t));
    if (indices != nullptr) {
      std::memcpy(indices + first, index_copy_.get(),
                  static_cast<std::size_t>(band_rows_) * width);
    }
    for (int32_t row = band_first_; row < next_row; ++row) redo_row(row);
    band_end_ = band_first_;
  }

 private:
  RowsInFlight(int32_t lag, int32_t reach, WorkingTable<uint32_t> pixel_copy,
               WorkingTable<uint8_t> index_copy)
      : lag_(lag),
        reach_(reach),
        pixel_copy_(std::move(pixel_copy)),
        index_copy_(std::move(index_copy)) {}

  void begin_band(const uint32_t* pixels, const uint8_t* indices,
                  const PictureSize& size, int32_t row,
                  const OptionDiffusionPlan& plan);

  int32_t lag_;
  int32_t reach_;  // the rows below a row that its pixels share with
  WorkingTable<uint32_t> pixel_copy_;  // kRows + reach_ rows
  WorkingTable<uint8_t> index_copy_;   // kRows rows, null without a plane
  int32_t band_first_ = 0;
  int32_t band_end_ = 0;
  int32_t band_rows_ = 0;
  int32_t copied_rows_ = 0;
  int32_t step_ = 0;
  std::array<option_diffusion_detail::ActiveRow, kRows> active_{};
};

namespace rows_in_flight_detail {

// RowsInFlight::finish_row with byte errors, `Neighbours` of the shape
// kCount, kAhead taking the pixels whose neighbours all lie in the picture,
// the general routine the others.
template <typename Neighbours, int kAhead, typename Quantise>
void finish_row_through(RowsInFlight& flight, uint32_t* pixels,
                        uint8_t* indices, const PictureSize& size, int32_t row,
                        const OptionDiffusionPlan& plan, Quantise& quantise) {
  namespace detail = option_diffusion_detail;
  const int32_t width = size.width;
  const Neighbours neighbours(plan, width, 1);
  const int32_t interior_rows_end = size.height - detail::rows_reached(plan);
  flight.finish_row(
      pixels, indices, size, row, plan,
      [&](int32_t pixel_row, int32_t x, const detail::ActiveRow& active) {
        uint32_t* const row_pixels = pixels + std::ptrdiff_t{pixel_row} * width;
        if (pixel_row < interior_rows_end && x >= detail::kReach &&
            x < width - detail::kReach) {
          uint32_t* const here = row_pixels + x;
          uint32_t one_ahead = here[1];
          uint32_t farthest = here[kAhead];
          neighbours.diffuse(here, 1, pixel_row * width + x, *here,
                             kAhead == 2 ? one_ahead : farthest, farthest,
                             quantise);
          return;
        }
        detail::diffuse_option_pixel<false>(row_pixels, pixel_row * width, x,
                                            width, active, plan, quantise);
      });
}

template <bool kLinear, typename Quantise>
void finish_row_generally(RowsInFlight& flight, uint32_t* pixels,
                          uint8_t* indices, const PictureSize& size,
                          int32_t row, const OptionDiffusionPlan& plan,
                          Quantise& quantise) {
  namespace detail = option_diffusion_detail;
  const int32_t width = size.width;
  flight.finish_row(
      pixels, indices, size, row, plan,
      [&](int32_t pixel_row, int32_t x, const detail::ActiveRow& active) {
        detail::diffuse_option_pixel<kLinear>(
            pixels + std::ptrdiff_t{pixel_row} * width, pixel_row * width, x,
            width, active, plan, quantise);
      });
}

}  // namespace rows_in_flight_detail

// RowsInFlight::finish_row for the plan: byte errors through the interior
// `Neighbours` of the kernel's shape (InteriorNeighbours or a twin's), the
// general routine for linear light or another shape. The row kernels call
// it from a flattened function of their own instruction set.
template <template <int, int> class Neighbours, typename Quantise>
void finish_option_row_in_flight(RowsInFlight& flight, uint32_t* pixels,
                                 uint8_t* indices, const PictureSize& size,
                                 int32_t row, const OptionDiffusionPlan& plan,
                                 Quantise& quantise) {
  namespace detail = rows_in_flight_detail;
  if (plan.linear_light) {
    detail::finish_row_generally<true>(flight, pixels, indices, size, row,
                                       plan, quantise);
    return;
  }
  bool done = false;
  auto take = [&]<int kCount, int kAhead>() {
    if (done ||
        !option_diffusion_detail::plan_has_shape<kCount, kAhead>(plan)) {
      return;
    }
    detail::finish_row_through<Neighbours<kCount, kAhead>, kAhead>(
        flight, pixels, indices, size, row, plan, quantise);
    done = true;
  };
  take.template operator()<3, 1>();
  take.template operator()<4, 1>();
  take.template operator()<6, 2>();
  take.template operator()<7, 2>();
  take.template operator()<10, 2>();
  take.template operator()<12, 2>();
  if (!done) {
    detail::finish_row_generally<false>(flight, pixels, indices, size, row,
                                        plan, quantise);
  }
}

// The rows in flight of the scalar routines.
struct ScalarRowsInFlight {
  template <typename Quantise>
  [[gnu::flatten]] void operator()(RowsInFlight& flight, uint32_t* pixels,
                                   uint8_t* indices, const PictureSize& size,
                                   int32_t row,
                                   const OptionDiffusionPlan& plan,
                                   Quantise& quantise) const {
    finish_option_row_in_flight<option_diffusion_detail::InteriorNeighbours>(
        flight, pixels, indices, size, row, plan, quantise);
  }
};

}  // namespace kvo
