/*
 * Checks the time budget of sliced work and the walks over rows and pixels that stop on it.
 * Scripted or stepping tick sources replace the clock, so the place where a slice ends is exact
 * and repeatable. The clock is read once at the start and once after each row, a row once begun is
 * finished, and the result of a walk is where the next call has to start.
 */
#include "frame/slice_walk.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "support/scripted_ticks.h"

namespace kvo {
namespace {

using test::ScriptedTicks;
using test::SteppingTicks;

// Records every pixel a walk hands out, in order.
struct VisitLog {
  std::vector<int32_t> indices;
  int32_t width;

  // The lambda holds this, so the log has to stay in place while the walk runs.
  auto recorder() {
    return [this](int32_t row, int32_t first_column) {
      for (int32_t x = first_column; x < width; ++x) {
        indices.push_back(row * width + x);
      }
    };
  }
};

// The pointer only has to be non-null, since the recorder takes down indices and reads no pixels.
// The result is dereferenced untested, so the arguments must form a valid picture and start.
SlicedPicture picture(int32_t width, int32_t height, int32_t start) {
  return *check_sliced_picture(&width, width, height, start);
}

TEST(SliceTimer, ExactlyTheBudgetGoesOnOneMoreMillisecondStops) {
  ScriptedTicks at_budget({5000, 6000});
  EXPECT_FALSE(SliceTimer(at_budget.source()).budget_spent());
  ScriptedTicks past_budget({5000, 6001});
  EXPECT_TRUE(SliceTimer(past_budget.source()).budget_spent());
}

TEST(SliceTimer, ACounterThatGoesBackwardsStops) {
  ScriptedTicks backwards({5000, 4999});
  EXPECT_TRUE(SliceTimer(backwards.source()).budget_spent());
}

TEST(WalkRows, StopsAfterTheRowAtWhoseEndTheBudgetIsSpent) {
  // Start at 100; rows end at 600, 1100 (exactly 1000: go on), 1101 (stop).
  ScriptedTicks ticks({100, 600, 1100, 1101, 1200});
  std::vector<int32_t> rows;
  const int32_t next =
      walk_rows(2, 10, ticks.source(), [&](int32_t row) { rows.push_back(row); });
  EXPECT_EQ(next, 5);
  EXPECT_EQ(rows, (std::vector<int32_t>{2, 3, 4}));
  // One read at the start and one after each of rows 2, 3 and 4; the 1200 is left over.
  EXPECT_EQ(ticks.reads(), 4);
}

TEST(WalkRows, ReturnsTheRowCountWhenDone) {
  SteppingTicks ticks(0);
  std::vector<int32_t> rows;
  EXPECT_EQ(walk_rows(0, 3, ticks.source(),
                      [&](int32_t row) { rows.push_back(row); }),
            3);
  EXPECT_EQ(rows, (std::vector<int32_t>{0, 1, 2}));
}

// Index 6 in rows of 4 is row 1, column 2.
TEST(WalkPixels, FirstRowFromTheStartColumnLaterRowsWhole) {
  SteppingTicks ticks(0);
  VisitLog log{{}, 4};
  EXPECT_EQ(walk_pixels(picture(4, 3, 6), ticks.source(), log.recorder()), 12);
  EXPECT_EQ(log.indices, (std::vector<int32_t>{6, 7, 8, 9, 10, 11}));
}

TEST(WalkPixels, LastPixelOnly) {
  SteppingTicks ticks(0);
  VisitLog log{{}, 4};
  EXPECT_EQ(walk_pixels(picture(4, 3, 11), ticks.source(), log.recorder()), 12);
  EXPECT_EQ(log.indices, (std::vector<int32_t>{11}));
}

TEST(WalkPixels, BudgetSpentMidRowFinishesTheRow) {
  // The budget runs out while the row of the start is worked: the call still
  // finishes it and returns the first index of the next row.
  test::ScriptedTicks ticks({0, 2000});
  VisitLog log{{}, 5};
  EXPECT_EQ(walk_pixels(picture(5, 4, 7), ticks.source(), log.recorder()), 10);
  EXPECT_EQ(log.indices, (std::vector<int32_t>{7, 8, 9}));
}

TEST(WalkPixels, WidthOneReadsTheClockAfterEveryPixel) {
  SteppingTicks ticks(0);
  VisitLog log{{}, 1};
  EXPECT_EQ(walk_pixels(picture(1, 7, 0), ticks.source(), log.recorder()), 7);
  EXPECT_EQ(ticks.reads(), 1 + 7);
}

// Resuming at every result the walk can give visits each pixel exactly once,
// in order, whatever the slicing.
TEST(WalkPixels, ResumedRunsVisitEveryPixelExactlyOnce) {
  const int32_t width = 5;
  const int32_t height = 4;
  for (int32_t start = 0; start < width * height; ++start) {
    for (uint64_t step : {uint64_t{0}, uint64_t{400}, uint64_t{1001}}) {
      VisitLog log{{}, width};
      int32_t next = start;
      int calls = 0;
      while (next < width * height) {
        SteppingTicks ticks(step);
        const int32_t result =
            walk_pixels(picture(width, height, next), ticks.source(),
                        log.recorder());
        // Progress must be checked inside the loop: a result equal to next would repeat the same
        // call forever, and ASSERT leaves the test instead.
        ASSERT_GT(result, next);
        ASSERT_EQ(result % width, 0);
        next = result;
        ++calls;
      }
      ASSERT_EQ(next, width * height);
      std::vector<int32_t> expected;
      for (int32_t i = start; i < width * height; ++i) expected.push_back(i);
      ASSERT_EQ(log.indices, expected) << "start " << start << " step " << step;
      // 1001 is past the budget of 1000 by the end of the first row, so each call does one row:
      // from start 7 that makes 4 - 7 / 5 = 3 calls.
      if (step == 1001) {
        ASSERT_EQ(calls, height - start / width);
      }
    }
  }
}

}  // namespace
}  // namespace kvo
