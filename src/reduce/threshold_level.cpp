#include "reduce/threshold_level.h"

#include <cassert>

namespace kvo {

namespace {

// True when v lies above trunc(noise * scale + 0.5 + lower level). The
// operations run in exactly this order, each rounded to double, and the sum
// is truncated: the choice at the edges of each noise range hangs on it.
bool chooses_upper(const LevelTable& table, double scale, int v, int noise,
                   LevelBracket bracket) {
  const double threshold =
      ((noise * scale) + 0.5) + table.entries[bracket.lower];
  return v > static_cast<int>(threshold);
}

}  // namespace

uint8_t threshold_level(const LevelTable& table, double scale, int v,
                        int noise) {
  assert(v >= 0 && v <= 255 && noise >= 0 && noise <= 255);
  const LevelBracket bracket = level_bracket(table, v);
  const bool up = chooses_upper(table, scale, v, noise, bracket);
  return table.entries[up ? bracket.upper : bracket.lower];
}

ThresholdTable build_threshold_table(const LevelTable& table) {
  const double scale = noise_scale(table);
  ThresholdTable result{};
  for (int v = 0; v < 256; ++v) {
    const LevelBracket bracket = level_bracket(table, v);
    // Each double operation of the rule rounds monotonically, so the
    // threshold never falls as the noise grows: the noise values that choose
    // the upper level are a prefix of 0 to 255, and a binary search with the
    // rule itself finds where it ends.
    int shortest = 0;
    int longest = 256;
    while (shortest < longest) {
      const int noise = (shortest + longest) / 2;
      if (chooses_upper(table, scale, v, noise, bracket)) {
        shortest = noise + 1;
      } else {
        longest = noise;
      }
    }
    result.choices[static_cast<unsigned>(v)] = {static_cast<uint16_t>(shortest),
                                                table.entries[bracket.lower],
                                                table.entries[bracket.upper]};
  }
  return result;
}

ThresholdTables build_threshold_tables(const LevelTables& tables) {
  return {build_threshold_table(tables.red),
          build_threshold_table(tables.green),
          build_threshold_table(tables.blue)};
}

}  // namespace kvo
