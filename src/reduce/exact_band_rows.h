#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "frame/argument_checks.h"
#include "frame/slice_timer.h"
#include "frame/slice_walk.h"
#include "frame/working_memory.h"
#include "reduce/diffusion_errors.h"
#include "reduce/option_diffusion.h"

namespace kvo {

// The working rows of the exact diffusion with several rows in flight: a
// band of eight rows, one a lane of a vector of int32_t, row y + 1 a lag of
// columns behind row y, so that one step of the walk works a pixel of each
// row. The last one or two lanes (as deep as the kernel reaches) only take
// the shares of the rows above them; the others are diffused.
//
// Everything the band works on lies in its own rows, skewed by the lag, so
// that a step's lanes are one vector: the pixels (and indices), and the
// errors of every lane with the margins of the host's buffer. Those are
// filled from the picture and the host's buffer when a band begins and
// written back only once it is done, so that a walk that stops inside the
// band leaves the picture and the host's buffer as they were, to redo the
// finished rows one by one.
class ExactBandRows {
 public:
  static constexpr int kLanes = 8;
  // Wider rows go row by row: the working rows would cost eight times a row.
  static constexpr int32_t kWidestRow = int32_t{1} << 20;

  // True when a call's rows may go in bands at all: rows that run one way
  // (no serpentine), no wider than kWidestRow, and a band's worth of them.
  static bool suits(const OptionDiffusionPlan& plan, const PictureSize& size);

  // The working rows for such a call, and for its index plane when it has
  // one; nullopt when they cannot be had.
  static std::optional<ExactBandRows> prepare(const OptionDiffusionPlan& plan,
                                              const PictureSize& size,
                                              bool with_indices,
                                              const WorkingMemory& memory);

  // How far row y + 1 of a band runs behind row y, in columns: far enough
  // that a share from the rows above arrives in a later step than the one
  // it is sent in (a pixel of row y + dy takes a share from column x - dx of
  // row y: dx + dy x lag >= 1 for every neighbour below), and a step more,
  // so that no step waits on a share the step before it stored.
  static int32_t lag_of(const OptionDiffusionPlan& plan);

  // True when the band from `row` lies in the picture.
  bool fits(int32_t row) const { return row + kLanes <= height_; }
  int32_t lag() const { return lag_; }
  // The rows a band diffuses: its lanes less those the kernel reaches below.
  int rows() const { return kLanes + 1 - error_rows_; }

  // The steps of a band's pixels (and indices): lane i of step s holds
  // column s - i x lag of the band's row i, transparent (0) where there is
  // none and in the lanes the band does not diffuse (an index there is
  // whatever was moved in). Both run on for a block of kLanes steps past
  // the last, so that they are moved a whole block at a time.
  uint32_t* step_pixels() const { return pixels_.get(); }
  uint8_t* step_indices() const { return indices_.get(); }
  // The steps of a band's errors, blue, green and red each a vector of the
  // lanes, from the step of column -kErrorMargin of lane 0.
  int32_t* step_errors() const { return errors_.get(); }
  static constexpr int kStepErrorValues = 3 * kLanes;
  // In linear light, kLinearOfByte as 32-bit values, for gathers, and
  // byte_of_linear's tables in one word a run of linear values: the run's
  // first byte in the low 8 bits over twice the middle a value must lie
  // past to go up a byte (for byte 255, 2 x 65535 + 1, past every value);
  // null otherwise.
  const int32_t* linear_of_byte() const { return linear_.get(); }
  const int32_t* byte_runs() const { return linear_.get() + 256; }

  // Fills the band's errors for the band from first_row. (The band's twin
  // moves its pixels and indices in and out itself, a block of steps at a
  // time.)
  void begin(int32_t first_row, const DiffusionErrors& host) const;
  // The host's buffer as a row-by-row pass leaves it after the band's last
  // row.
  void finish(int32_t first_row, const DiffusionErrors& host) const;

 private:
  ExactBandRows(WorkingTable<int32_t> errors, WorkingTable<uint32_t> pixels,
                WorkingTable<uint8_t> indices, WorkingTable<int32_t> linear,
                const PictureSize& size, int error_rows, int32_t lag);

  std::size_t steps() const;
  std::size_t error_steps() const;
  // move(band value, host value) for each error of lanes first_lane to
  // end_lane (the picture's rows from first_row + first_lane), margins
  // included.
  template <typename Move>
  void for_each_error(int32_t first_row, int first_lane, int end_lane,
                      const DiffusionErrors& host, Move&& move) const;

  WorkingTable<int32_t> errors_;
  WorkingTable<uint32_t> pixels_;
  WorkingTable<uint8_t> indices_;
  WorkingTable<int32_t> linear_;
  int32_t width_;
  int32_t height_;
  int error_rows_;
  int32_t lag_;
};

// The walk of the option diffusers through their kernels' row and band (a
// null band: row by row): without band rows every row as kernels.row; with
// them, every band that fits and starts at a row's first column as
// kernels.band, the other rows (the first one of a call that starts inside
// it, the last few) row by row. Returns the index of the first pixel not
// handled, as walk_pixels does.
template <typename Kernels, typename Target>
int32_t walk_option_kernels(uint32_t* pixels, const SlicedPicture& picture,
                            TickSource ticks, const ExactBandRows* band,
                            const Kernels& kernels,
                            const OptionDiffusionPlan& plan,
                            const DiffusionErrors& errors, Target& target) {
  const PictureSize& size = picture.size;
  if (band == nullptr) {
    return walk_pixels(picture, ticks, [&](int32_t row, int32_t done) {
      kernels.row(pixels, size, row, done, plan, errors, target);
    });
  }
  const int32_t first_row = picture.start / size.width;
  const int32_t first_column = picture.start % size.width;
  const int32_t next_row = walk_row_bands(
      first_row, size.height, ticks, [&](int32_t row, RowEnd row_end) {
        const int32_t done = row == first_row ? first_column : 0;
        if (done == 0 && band->fits(row)) {
          kernels.band(pixels, size, row, plan, errors, *band, target,
                       row_end);
          return;
        }
        kernels.row(pixels, size, row, done, plan, errors, target);
        row_end();
      });
  return next_row * size.width;
}

}  // namespace kvo
