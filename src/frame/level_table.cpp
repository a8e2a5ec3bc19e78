#include "frame/level_table.h"

#include <cassert>

namespace kvo {

namespace {

// Every rule here is double arithmetic truncated toward zero, and the exact
// grid depends on it: 255.0 / 50 lies just below 5.1, so entry 25 of the
// 50-step table is 127 where rational rounding would give 128.
int trunc_to_int(double x) { return static_cast<int>(x); }

uint8_t nearest_entry_index(double step, int v) {
  return static_cast<uint8_t>(trunc_to_int(v / step + 0.5));
}

LevelBracket bracket_of(const LevelTable& table, int v) {
  const int lo = trunc_to_int(v / table.step);
  if (table.entries[static_cast<unsigned>(lo)] == v) {
    return {static_cast<uint8_t>(lo), static_cast<uint8_t>(lo)};
  }
  // The entries are rounded while lo is truncated, so v may sit exactly on
  // the next entry (36 / (255.0 / 7) truncates to 0, yet entry 1 is 36).
  const auto upper = static_cast<uint8_t>(lo + 1);
  const uint8_t lower =
      table.entries[upper] == v ? upper : static_cast<uint8_t>(lo);
  return {lower, upper};
}

}  // namespace

LevelSteps decode_level_steps(uint32_t levels) {
  return {static_cast<int>((levels >> 16) & 0xFFu),
          static_cast<int>((levels >> 8) & 0xFFu),
          static_cast<int>(levels & 0xFFu)};
}

LevelTable build_level_table(int steps) {
  assert(steps >= 0 && steps <= 255);
  LevelTable table{};
  table.steps = steps;
  if (steps == 0) {
    // With this step every value falls to index 0 and every entry is 0.
    table.step = 2560.0;
  } else {
    table.step = 255.0 / steps;
    for (int i = 0; i < steps; ++i) {
      table.entries[static_cast<unsigned>(i)] =
          static_cast<uint8_t>(trunc_to_int(i * table.step + 0.5));
    }
    table.entries[static_cast<unsigned>(steps)] = 255;
  }
  for (int v = 0; v < 256; ++v) {
    const auto value = static_cast<unsigned>(v);
    table.nearest[value] = table.entries[nearest_entry_index(table.step, v)];
    table.bracket[value] = bracket_of(table, v);
  }
  return table;
}

LevelTables build_level_tables(uint32_t levels) {
  const LevelSteps steps = decode_level_steps(levels);
  return {build_level_table(steps.red), build_level_table(steps.green),
          build_level_table(steps.blue)};
}

}  // namespace kvo
