#pragma once

#include <array>
#include <cstdint>

#include "frame/level_table.h"

namespace kvo {

// The noise scale of a channel: its step divided by 256, so that the noise
// values 0 to 255 spread a threshold over just under one step above the
// lower level. A power-of-two scaling, exact in double.
inline double noise_scale(const LevelTable& table) {
  return table.step / 256.0;
}

// The threshold decision of the random and blue-noise dithers for channel
// value v (0 to 255) and a noise value (0 to 255): the upper of the two
// levels enclosing v when v lies above trunc(noise * scale + 0.5 + lower),
// else the lower one. This is the defining double rule; the dithers use the
// ThresholdTable below, which gives the same value for every input.
uint8_t threshold_level(const LevelTable& table, double scale, int v,
                        int noise);

// ThresholdLevel answered in advance for one channel value: the noise values
// that choose the upper level are exactly 0 to upper_count - 1.
struct ThresholdChoice {
  uint16_t upper_count;  // 0 to 256
  uint8_t lower_value;
  uint8_t upper_value;
};

// ThresholdLevel of one channel for all 256 channel values, built per call.
struct ThresholdTable {
  std::array<ThresholdChoice, 256> choices;
};

struct ThresholdTables {
  ThresholdTable red;
  ThresholdTable green;
  ThresholdTable blue;
};

ThresholdTable build_threshold_table(const LevelTable& table);

ThresholdTables build_threshold_tables(const LevelTables& tables);

// threshold_level(table, noise_scale(table), v, noise) by one comparison.
inline uint8_t threshold_choice(const ThresholdTable& table, int v, int noise) {
  const ThresholdChoice& choice = table.choices[static_cast<unsigned>(v)];
  return noise < choice.upper_count ? choice.upper_value : choice.lower_value;
}

}  // namespace kvo
