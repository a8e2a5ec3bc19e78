#pragma once

#include <array>
#include <cstdint>

namespace kvo {

// The two entries of a LevelTable that enclose a channel value, as indices
// into its entries; lower == upper when the value is itself a level.
struct LevelBracket {
  uint8_t lower;
  uint8_t upper;
};

// The output grid of one channel with n steps: n + 1 values from 0 to 255
// (all 0 for n = 0), and both look-ups answered in advance for each of the
// 256 channel values, so a reducer pays one byte read per channel and pixel.
struct LevelTable {
  int steps;
  double step;  // 255.0 / n, or 2560.0 for n = 0
  std::array<uint8_t, 256> entries;
  std::array<uint8_t, 256> nearest;        // NearestLevel of each value
  std::array<LevelBracket, 256> bracket;   // LevelBracket of each value
};

// The red, green and blue tables of one `levels` argument.
struct LevelTables {
  LevelTable red;
  LevelTable green;
  LevelTable blue;
};

// Step counts of a `levels` argument: red bits 16-23, green 8-15, blue 0-7;
// bits 24-31 are ignored.
struct LevelSteps {
  int red;
  int green;
  int blue;
};

LevelSteps decode_level_steps(uint32_t levels);

// Builds the table of `steps` (0 to 255) steps.
LevelTable build_level_table(int steps);

LevelTables build_level_tables(uint32_t levels);

// The grid value nearest to v (0 to 255).
inline uint8_t nearest_level(const LevelTable& table, int v) {
  return table.nearest[static_cast<unsigned>(v)];
}

// The indices of the grid values enclosing v (0 to 255).
inline LevelBracket level_bracket(const LevelTable& table, int v) {
  return table.bracket[static_cast<unsigned>(v)];
}

}  // namespace kvo
