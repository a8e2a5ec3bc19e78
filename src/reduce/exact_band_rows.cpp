/*
 * Sets up the skewed working rows in which several picture rows are diffused at once, and carries
 * errors between them and the host's ring. prepare() derives the lag from the kernel and sizes the
 * tables by it. For each band, begin() loads what earlier rows left in the ring, the walk then
 * works on the tables, and finish() leaves the ring as the next row or band expects it. Both go
 * through one loop that maps a row's column to its step and lane.
 */
#include "reduce/exact_band_rows.h"

#include <algorithm>
#include <utility>

#include "reduce/linear_light.h"

namespace kvo {

// Serpentine rows alternate in direction, so no constant lag could keep one behind the other. The
// width limit also keeps the int32_t product column * kStepErrorValues in for_each_error in range,
// at about 25 million.
bool ExactBandRows::suits(const OptionDiffusionPlan& plan,
                          const PictureSize& size) {
  return !plan.serpentine && size.width <= kWidestRow &&
         size.height >= kLanes;
}

int32_t ExactBandRows::lag_of(const OptionDiffusionPlan& plan) {
  int32_t lag = 1;
  for (int k = 0; k < plan.neighbour_count; ++k) {
    const OptionNeighbour& n = plan.neighbours[static_cast<std::size_t>(k)];
    // Rounds (2 - dx) / dy up, the smallest lag with dx + dy x lag >= 2. Neighbours (-1, 1), (0,
    // 1) and (1, 1) ask for 3, 2 and 1, so the lag is 3.
    if (n.dy > 0) lag = std::max(lag, (2 - n.dx + n.dy - 1) / n.dy);
  }
  return lag;
}

std::optional<ExactBandRows> ExactBandRows::prepare(
    const OptionDiffusionPlan& plan, const PictureSize& size,
    bool with_indices, const WorkingMemory& memory) {
  const int32_t lag = lag_of(plan);
  // The last lane starts seven lags after the first and still has a whole row to run: 100 columns
  // at lag 3 take 121 steps. Must agree with steps(), which begin() clears by.
  const auto steps = static_cast<std::size_t>(size.width) +
                     std::size_t{kLanes - 1} * static_cast<std::size_t>(lag);
  WorkingTable<int32_t> errors = allocate_working_table<int32_t>(
      memory, (steps + 2 * kErrorMargin) * kStepErrorValues);
  if (!errors) return std::nullopt;
  WorkingTable<uint32_t> pixels =
      allocate_working_table<uint32_t>(memory, (steps + kLanes) * kLanes);
  if (!pixels) return std::nullopt;
  WorkingTable<uint8_t> indices;
  if (with_indices) {
    indices =
        allocate_working_table<uint8_t>(memory, (steps + kLanes) * kLanes);
    if (!indices) return std::nullopt;
  }
  WorkingTable<int32_t> linear;
  if (plan.linear_light) {
    namespace detail = linear_light_detail;
    // Both parts share one allocation, linear values first, because byte_runs() looks for the runs
    // 256 entries in.
    linear = allocate_working_table<int32_t>(
        memory, kLinearOfByte.size() + detail::kFirstByteOfRun.size());
    if (!linear) return std::nullopt;
    std::copy(kLinearOfByte.begin(), kLinearOfByte.end(), linear.get());
    int32_t* const runs = linear.get() + kLinearOfByte.size();
    for (std::size_t run = 0; run < detail::kFirstByteOfRun.size(); ++run) {
      const uint8_t byte = detail::kFirstByteOfRun[run];
      // The cap holds the doubled middle to 17 bits, so that it still fits int32_t once shifted
      // past the byte.
      const int32_t middle =
          std::min(detail::kTwiceMiddleAbove[byte], 2 * kMostLinear + 1);
      runs[run] = middle << 8 | byte;
    }
  }
  return ExactBandRows(std::move(errors), std::move(pixels),
                       std::move(indices), std::move(linear), size,
                       plan.error_rows, lag);
}

ExactBandRows::ExactBandRows(WorkingTable<int32_t> errors,
                             WorkingTable<uint32_t> pixels,
                             WorkingTable<uint8_t> indices,
                             WorkingTable<int32_t> linear,
                             const PictureSize& size, int error_rows,
                             int32_t lag)
    : errors_(std::move(errors)),
      pixels_(std::move(pixels)),
      indices_(std::move(indices)),
      linear_(std::move(linear)),
      width_(size.width),
      height_(size.height),
      error_rows_(error_rows),
      lag_(lag) {}

std::size_t ExactBandRows::steps() const {
  return static_cast<std::size_t>(width_) +
         std::size_t{kLanes - 1} * static_cast<std::size_t>(lag_);
}

std::size_t ExactBandRows::error_steps() const {
  return steps() + 2 * kErrorMargin;
}

template <typename Move>
void ExactBandRows::for_each_error(int32_t first_row, int first_lane,
                                   int end_lane, const DiffusionErrors& host,
                                   Move&& move) const {
  // The width in a local: the moves through int32_t pointers would
  // otherwise read it again from the object each column.
  const int32_t columns = width_ + 2 * kErrorMargin;
  for (int lane = first_lane; lane < end_lane; ++lane) {
    int32_t* const row =
        host.row(first_row + lane) - std::ptrdiff_t{kErrorMargin} * kErrorLanes;
    // Lane i begins i lags of steps late, at its own place in each vector. At lag 3, lane 2 starts
    // at 2 x 3 x 24 + 2 = 146; its green value five columns on is at 146 + 120 + 8 = 274, in step
    // 11.
    int32_t* const lanes =
        errors_.get() + std::ptrdiff_t{lane} * lag_ * kStepErrorValues + lane;
    for (int32_t column = 0; column < columns; ++column) {
      for (int c = 0; c < 3; ++c) {
        move(lanes[column * kStepErrorValues + c * kLanes],
             row[column * kErrorLanes + c]);
      }
    }
  }
}

void ExactBandRows::begin(int32_t first_row,
                          const DiffusionErrors& host) const {
  // Lanes from error_rows_ on are not loaded below, so they must start from 0 rather than from the
  // previous band's errors.
  std::fill_n(errors_.get(), error_steps() * kStepErrorValues, 0);
  // The rows the host's ring holds, margins and all.
  for_each_error(first_row, 0, error_rows_, host,
                 [](int32_t& band, int32_t host_value) { band = host_value; });
}

void ExactBandRows::finish(int32_t first_row,
                           const DiffusionErrors& host) const {
  // The rows below the band hold what its shares left them; the ring's row
  // after those is still to be reached.
  const std::ptrdiff_t stride =
      std::ptrdiff_t{kErrorLanes} * (width_ + 2 * kErrorMargin);
  // Covers error_rows_ rows, as many as begin() loads: with 3, lanes 6, 7 and 8.
  for (int lane = rows(); lane <= kLanes; ++lane) {
    std::fill_n(host.row(first_row + lane) -
                    std::ptrdiff_t{kErrorMargin} * kErrorLanes,
                stride, 0);
  }
  // Must follow the clearing, which would otherwise wipe these errors. Lane kLanes has no place in
  // the band, so its row stays 0.
  for_each_error(first_row, rows(), kLanes, host,
                 [](int32_t band, int32_t& host_value) { host_value = band; });
}

}  // namespace kvo
