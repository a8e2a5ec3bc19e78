/*
 * Checks the tables that map an 8-bit channel value onto an evenly spaced grid of levels. Worked
 * examples pin the grid, the nearest level and the bracketing indices for chosen step counts, and
 * a last test goes through every step count and value to check the properties that tie the three
 * together. A table with n steps holds n + 1 levels in entries 0 to n; 0 steps is a legal count
 * with rules of its own.
 */
#include "frame/level_table.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <utility>
#include <vector>

namespace kvo {
namespace {

std::vector<int> grid_of(const LevelTable& table) {
  return {table.entries.begin(), table.entries.begin() + table.steps + 1};
}

bool is_grid_value(const LevelTable& table, int v) {
  for (int i = 0; i <= table.steps; ++i) {
    if (table.entries[static_cast<unsigned>(i)] == v) return true;
  }
  return false;
}

struct WorkedTable {
  int steps;
  double step;
  std::vector<int> grid;
};

class LevelTableWorked : public testing::TestWithParam<WorkedTable> {};

TEST_P(LevelTableWorked, MatchesTheWorkedGrid) {
  const LevelTable table = build_level_table(GetParam().steps);
  EXPECT_DOUBLE_EQ(table.step, GetParam().step);
  EXPECT_EQ(grid_of(table), GetParam().grid);
  // Entries past the last level must be 0. One of them can be looked up: with 0 steps the upper
  // bracket index may be 1.
  for (int i = GetParam().steps + 1; i < 256; ++i) {
    EXPECT_EQ(table.entries[static_cast<unsigned>(i)], 0) << "entry " << i;
  }
}

// Products that end in a half round up here: with 6 steps, 1, 3 and 5 times 42.5 give 43, 128 and
// 213.
INSTANTIATE_TEST_SUITE_P(
    Grids, LevelTableWorked,
    testing::Values(
        WorkedTable{1, 255.0, {0, 255}}, WorkedTable{2, 127.5, {0, 128, 255}},
        WorkedTable{3, 85.0, {0, 85, 170, 255}},
        WorkedTable{4, 63.75, {0, 64, 128, 191, 255}},
        WorkedTable{5, 51.0, {0, 51, 102, 153, 204, 255}},
        WorkedTable{6, 42.5, {0, 43, 85, 128, 170, 213, 255}},
        WorkedTable{7, 255.0 / 7, {0, 36, 73, 109, 146, 182, 219, 255}},
        WorkedTable{8, 31.875, {0, 32, 64, 96, 128, 159, 191, 223, 255}},
        WorkedTable{16,
                    15.9375,
                    {0, 16, 32, 48, 64, 80, 96, 112, 128, 143, 159, 175, 191,
                     207, 223, 239, 255}}));

TEST(LevelTable, FullStepsAreTheIdentity) {
  const LevelTable table = build_level_table(255);
  EXPECT_EQ(table.step, 1.0);
  for (int v = 0; v < 256; ++v) {
    EXPECT_EQ(table.entries[static_cast<unsigned>(v)], v);
    EXPECT_EQ(nearest_level(table, v), v);
    EXPECT_EQ(level_bracket(table, v).lower, v);
    EXPECT_EQ(level_bracket(table, v).upper, v);
  }
}

// half_up is 255 * i / n rounded half up in whole numbers, free of floating point. For n = 50 and
// i = 25 it is (12750 + 50) / 100 = 128, from an exact 127.5, while the table holds 127. The count
// of 28 and the entries named below pin these differences, so a change in how the table is rounded
// shows here even where it looks more exact.
TEST(LevelTable, DoubleRoundingGivesTwentyEightLowerEntries) {
  std::vector<std::pair<int, int>> lower_than_rational;
  for (int n = 1; n <= 255; ++n) {
    const LevelTable table = build_level_table(n);
    for (int i = 0; i <= n; ++i) {
      const int half_up = (2 * 255 * i + n) / (2 * n);
      const int entry = table.entries[static_cast<unsigned>(i)];
      if (entry != half_up) {
        EXPECT_EQ(entry, half_up - 1) << "n " << n << " entry " << i;
        lower_than_rational.emplace_back(n, i);
      }
    }
  }
  EXPECT_EQ(lower_than_rational.size(), 28u);
  for (const auto& known : std::vector<std::pair<int, int>>{
           {50, 25}, {50, 45}, {100, 50}, {210, 105}}) {
    EXPECT_NE(std::find(lower_than_rational.begin(), lower_than_rational.end(),
                        known),
              lower_than_rational.end())
        << "n " << known.first << " entry " << known.second;
  }
  EXPECT_EQ(build_level_table(50).entries[25], 127);
  EXPECT_EQ(build_level_table(100).entries[50], 127);
}

struct NearestRange {
  int steps;
  int first;
  int last;
  int output;
};

class NearestLevelRanges : public testing::TestWithParam<NearestRange> {};

TEST_P(NearestLevelRanges, MapsTheWholeRangeToOneLevel) {
  const LevelTable table = build_level_table(GetParam().steps);
  for (int v = GetParam().first; v <= GetParam().last; ++v) {
    EXPECT_EQ(nearest_level(table, v), GetParam().output) << "v " << v;
  }
}

// The two ties show that nearness is decided on the index scale. With 2 steps, 64 is 64 away from
// both 0 and 128, but 64 / 127.5 is about 0.502, nearer to 1, so 128 wins. With 4 steps, 223 is 32
// away from both 191 and 255, but 223 / 63.75 is about 3.498, nearer to 3, so 191 wins.
INSTANTIATE_TEST_SUITE_P(
    Ranges, NearestLevelRanges,
    testing::Values(
        NearestRange{1, 0, 127, 0}, NearestRange{1, 128, 255, 255},
        NearestRange{2, 0, 63, 0}, NearestRange{2, 64, 191, 128},
        NearestRange{2, 192, 255, 255}, NearestRange{3, 0, 42, 0},
        NearestRange{3, 43, 127, 85}, NearestRange{3, 128, 212, 170},
        NearestRange{3, 213, 255, 255}, NearestRange{6, 0, 21, 0},
        NearestRange{6, 22, 63, 43}, NearestRange{6, 64, 106, 85},
        NearestRange{6, 107, 148, 128}, NearestRange{6, 149, 191, 170},
        NearestRange{6, 192, 233, 213}, NearestRange{6, 234, 255, 255},
        // Equal distances: the index rule decides, in either direction.
        NearestRange{2, 64, 64, 128}, NearestRange{4, 223, 223, 191},
        NearestRange{0, 0, 255, 0}));

struct BracketCase {
  int steps;
  int v;
  int lower;
  int upper;
};

class LevelBracketCases : public testing::TestWithParam<BracketCase> {};

TEST_P(LevelBracketCases, GivesTheEnclosingIndices) {
  const LevelBracket bracket =
      level_bracket(build_level_table(GetParam().steps), GetParam().v);
  EXPECT_EQ(bracket.lower, GetParam().lower);
  EXPECT_EQ(bracket.upper, GetParam().upper);
}

// With 7 steps entries 2 and 3 are 73 and 109, so 100 lies between them, while 73 itself gives the
// same index twice. With 0 steps a value above 0 gets the upper index 1, one past the grid.
INSTANTIATE_TEST_SUITE_P(
    Cases, LevelBracketCases,
    testing::Values(BracketCase{7, 100, 2, 3}, BracketCase{7, 73, 2, 2},
                    // 36 / step truncates to 0, yet entry 1 is 36.
                    BracketCase{7, 36, 1, 1},
                    // 255 / (255.0 / 13) is 12.999999999999998.
                    BracketCase{13, 255, 13, 13}, BracketCase{0, 0, 0, 0},
                    BracketCase{0, 1, 0, 1}, BracketCase{0, 255, 0, 1}));

TEST(LevelSteps, DecodesRedGreenBlueAndIgnoresTheTopByte) {
  const LevelSteps steps = decode_level_steps(0xFF030201u);
  EXPECT_EQ(steps.red, 3);
  EXPECT_EQ(steps.green, 2);
  EXPECT_EQ(steps.blue, 1);
  const LevelTables tables = build_level_tables(0xFF030201u);
  EXPECT_EQ(tables.red.steps, 3);
  EXPECT_EQ(tables.green.steps, 2);
  EXPECT_EQ(tables.blue.steps, 1);
}

TEST(LevelTable, ExhaustiveBracketAndNearestProperties) {
  for (int n = 0; n <= 255; ++n) {
    const LevelTable table = build_level_table(n);
    for (int v = 0; v < 256; ++v) {
      const LevelBracket bracket = level_bracket(table, v);
      const int low = table.entries[bracket.lower];
      const int high = table.entries[bracket.upper];
      const int nearest = nearest_level(table, v);
      ASSERT_LE(bracket.lower, bracket.upper) << "n " << n << " v " << v;
      ASSERT_LE(bracket.upper, bracket.lower + 1) << "n " << n << " v " << v;
      ASSERT_TRUE(is_grid_value(table, nearest)) << "n " << n << " v " << v;
      // 0 steps must leave before the general checks: the upper index 1 is above n, and a value
      // above 0 has no level at or above it.
      if (n == 0) {
        // Both look-ups give 0; the bracket is (0, 0) only for v = 0.
        ASSERT_EQ(nearest, 0);
        ASSERT_EQ(bracket.lower, 0);
        ASSERT_EQ(bracket.upper, v == 0 ? 0 : 1);
        continue;
      }
      ASSERT_LE(bracket.upper, n) << "n " << n << " v " << v;
      ASSERT_LE(low, v) << "n " << n << " v " << v;
      ASSERT_LE(v, high) << "n " << n << " v " << v;
      // The two indices may meet only when v is itself a level; otherwise the levels lie strictly
      // on either side of it.
      const bool on_grid = is_grid_value(table, v);
      ASSERT_EQ(low == v, on_grid) << "n " << n << " v " << v;
      ASSERT_EQ(high == v, on_grid) << "n " << n << " v " << v;
      ASSERT_EQ(bracket.lower == bracket.upper, on_grid);
      // The nearest level is at the least distance of any grid value.
      for (int i = 0; i <= n; ++i) {
        ASSERT_LE(std::abs(nearest - v),
                  std::abs(table.entries[static_cast<unsigned>(i)] - v))
            << "n " << n << " v " << v;
      }
      if (n == 255) {
        ASSERT_EQ(nearest, v);
      }
    }
  }
}

}  // namespace
}  // namespace kvo
