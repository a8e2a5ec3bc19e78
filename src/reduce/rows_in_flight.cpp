#include "reduce/rows_in_flight.h"

#include <utility>

namespace kvo {
namespace {

// The least lag at which every pixel takes its shares in row-by-row order.
// A pixel P at column x of band row i takes neighbour n's share from the
// pixel at (row i - n.dy, column x - n.dx), worked at step
// x - n.dx + (i - n.dy) x lag; a row-by-row pass gives it the shares of the
// higher rows first. So for every two neighbours n1 above n2 (n1.dy > n2.dy,
// P itself counting as the neighbour (0, 0), worked after all of them) the
// step of n1's pixel may not exceed n2's: (n1.dy - n2.dy) x lag >=
// n2.dx - n1.dx. On equal steps the rows work in order, the higher first.
// Shares of one row reach P left to right in both passes.
int32_t least_lag(const OptionDiffusionPlan& plan) {
  int32_t lag = 1;
  auto neighbour = [&](int k) {
    return k < plan.neighbour_count
               ? std::pair{plan.neighbours[static_cast<std::size_t>(k)].dx,
                           plan.neighbours[static_cast<std::size_t>(k)].dy}
               : std::pair{0, 0};
  };
  for (int k1 = 0; k1 <= plan.neighbour_count; ++k1) {
    for (int k2 = 0; k2 <= plan.neighbour_count; ++k2) {
      const auto [dx1, dy1] = neighbour(k1);
      const auto [dx2, dy2] = neighbour(k2);
      if (dy1 <= dy2) continue;
      const int rows = dy1 - dy2;
      lag = std::max(lag, (dx2 - dx1 + rows - 1) / rows);
    }
  }
  return lag;
}

}  // namespace

int32_t RowsInFlight::lag_of(const OptionDiffusionPlan& plan) {
  return plan.serpentine ? 0 : least_lag(plan);
}

std::optional<RowsInFlight> RowsInFlight::prepare(
    const OptionDiffusionPlan& plan, const PictureSize& size, bool with_indices,
    const WorkingMemory& memory) {
  const int32_t lag = lag_of(plan);
  const int32_t reach = option_diffusion_detail::rows_reached(plan);
  if (lag == 0 || size.height == 1) {
    return RowsInFlight(0, reach, nullptr, nullptr);
  }
  const std::size_t width = static_cast<std::size_t>(size.width);
  const std::size_t rows =
      static_cast<std::size_t>(std::min(kRows + reach, size.height));
  WorkingTable<uint32_t> pixel_copy =
      allocate_working_table<uint32_t>(memory, rows * width);
  if (!pixel_copy) return std::nullopt;
  WorkingTable<uint8_t> index_copy;
  if (with_indices) {
    index_copy = allocate_working_table<uint8_t>(
        memory, static_cast<std::size_t>(std::min(kRows, size.height)) * width);
    if (!index_copy) return std::nullopt;
  }
  return RowsInFlight(lag, reach, std::move(pixel_copy), std::move(index_copy));
}

void RowsInFlight::begin_band(const uint32_t* pixels, const uint8_t* indices,
                              const PictureSize& size, int32_t row,
                              const OptionDiffusionPlan& plan) {
  band_first_ = row;
  band_rows_ = std::min(kRows, size.height - row);
  band_end_ = row + band_rows_;
  copied_rows_ = std::min(band_rows_ + reach_, size.height - row);
  step_ = 0;
  const std::size_t width = static_cast<std::size_t>(size.width);
  const std::size_t first = static_cast<std::size_t>(row) * width;
  std::memcpy(pixel_copy_.get(), pixels + first,
              static_cast<std::size_t>(copied_rows_) * width * sizeof(uint32_t));
  if (indices != nullptr) {
    std::memcpy(index_copy_.get(), indices + first,
                static_cast<std::size_t>(band_rows_) * width);
  }
  for (int32_t i = 0; i < band_rows_; ++i) {
    active_[static_cast<std::size_t>(i)] =
        option_diffusion_detail::active_row(plan, size, row + i, 1);
  }
}

}  // namespace kvo
