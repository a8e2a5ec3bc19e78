#pragma once

#include <cassert>
#include <cstdint>

#include "frame/argument_checks.h"
#include "frame/slice_timer.h"

namespace kvo {

// The one resumable walk of every sliced call. It works whole rows from
// first_row, reads the clock only between rows (a row once begun is always
// finished), and stops after the first row at whose end the budget is spent.
// Returns the row after the last one worked: row_count when all are done.
// Every call works at least one row, so the result always exceeds first_row.
template <typename WorkRow>
int32_t walk_rows(int32_t first_row, int32_t row_count, TickSource ticks,
                  WorkRow&& work_row) {
  assert(first_row >= 0 && first_row < row_count);
  const SliceTimer timer(ticks);
  int32_t row = first_row;
  for (;;) {
    work_row(row);
    ++row;
    if (timer.budget_spent() || row == row_count) return row;
  }
}

// How work that keeps several rows in flight reports the end of a row to
// walk_row_bands: true when the walk stops after that row.
struct RowEnd {
  bool (*stop)(void* context);
  void* context;

  bool operator()() const { return stop(context); }
};

// The clock and the rows of walk_row_bands, and the row end it hands out.
class BandWalk {
 public:
  BandWalk(TickSource ticks, int32_t first_row, int32_t row_count)
      : timer_(ticks), row_(first_row), row_count_(row_count) {}

  int32_t row() const { return row_; }
  bool stopped() const { return stopped_; }
  RowEnd row_end() { return {&BandWalk::end_row, this}; }

 private:
  static bool end_row(void* context) {
    BandWalk& walk = *static_cast<BandWalk*>(context);
    ++walk.row_;
    walk.stopped_ = walk.timer_.budget_spent() || walk.row_ == walk.row_count_;
    return walk.stopped_;
  }

  SliceTimer timer_;
  int32_t row_;
  int32_t row_count_;
  bool stopped_ = false;
};

// The walk of walk_rows for such work. work(row, row_end) works rows from
// `row` on and calls row_end() after each row it finishes, in row order; once
// that returns true, work leaves the picture as if no later row had been
// begun and returns. The clock is read where walk_rows reads it: at the
// start and after every row. Returns the row after the last one finished.
template <typename Work>
int32_t walk_row_bands(int32_t first_row, int32_t row_count, TickSource ticks,
                       Work&& work) {
  assert(first_row >= 0 && first_row < row_count);
  BandWalk walk(ticks, first_row, row_count);
  while (!walk.stopped()) work(walk.row(), walk.row_end());
  return walk.row();
}

// The walk in pixel positions: the row holding `start` is worked from the
// column of `start`, every later row from column 0, as
// work_row(row, first_column). Returns the index of the first pixel not
// handled, width x height once the picture is done.
template <typename WorkRow>
int32_t walk_pixels(const SlicedPicture& picture, TickSource ticks,
                    WorkRow&& work_row) {
  const int32_t width = picture.size.width;
  const int32_t first_row = picture.start / width;
  const int32_t first_column = picture.start % width;
  const int32_t next_row =
      walk_rows(first_row, picture.size.height, ticks, [&](int32_t row) {
        work_row(row, row == first_row ? first_column : 0);
      });
  return next_row * width;
}

}  // namespace kvo
