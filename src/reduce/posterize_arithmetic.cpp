#include "reduce/posterize_arithmetic.h"

#include <algorithm>
#include <cassert>

namespace kvo {

namespace {

using ExceptionList = PosterizeArithmetic::ExceptionList;

int high(int x, int factor) { return (x * factor) >> 16; }

int index_of(const ChannelArithmetic& channel, int v) {
  return (high(256 * v, channel.index_factor) + channel.index_offset) &
         channel.index_mask;
}

int rational_level(const ChannelArithmetic& channel, int index) {
  return high(index + channel.level_offset, channel.level_factor) >> 6;
}

uint8_t arithmetic_level(const ChannelArithmetic& channel,
                         const ExceptionList& exceptions, int v) {
  const int index = index_of(channel, v);
  int level = rational_level(channel, index);
  for (const LevelException& exception : exceptions) {
    if (exception.index == index) level += exception.delta;
  }
  return static_cast<uint8_t>(level);
}

int ceil_div(int a, int b) { return (a + b - 1) / b; }

// The index step 2^b of n steps: n 2^(b - 7) lies in 128..255.
int index_shift(int steps) {
  int shift = 7;
  while (steps << (shift - 6) <= 255) ++shift;
  return shift;
}

// The index factor and offset that give k = round(v n / 255) for every v,
// with the factor n 2^(b + 8) / 255 rounded to nearest or one above; false
// when neither has an offset that fits every v.
bool fit_index(int steps, int shift, ChannelArithmetic& channel) {
  const int nearest_factor =
      (steps * (1 << (shift + 8)) + 127) / 255;
  for (const int factor : {nearest_factor, nearest_factor + 1}) {
    // Each v bounds the offset from both sides.
    int lowest = 0;
    int highest = (1 << shift) - 1;
    for (int v = 0; v < 256; ++v) {
      const int k = (v * steps + 127) / 255;
      const int product = high(256 * v, factor);
      lowest = std::max(lowest, (k << shift) - product);
      highest = std::min(highest, ((k + 1) << shift) - product - 1);
    }
    if (lowest <= highest && factor <= 0xFFFF) {
      channel.index_factor = static_cast<uint16_t>(factor);
      channel.index_offset = static_cast<uint16_t>(lowest);
      channel.index_mask = static_cast<uint16_t>(0xFFFF << shift);
      return true;
    }
  }
  return false;
}

// The level factor and offset that give `rounded` (k) for every k from 0 to
// n, with the factor 255 2^22 / (n 2^b) rounded to nearest or up to two
// away; false when none has an offset that fits every k.
bool fit_level(int steps, int shift, const std::array<int, 256>& rounded,
               ChannelArithmetic& channel) {
  const int nearest_factor =
      ((255 << 22) + (steps << (shift - 1))) / (steps << shift);
  for (const int away : {0, 1, -1, 2, -2}) {
    const int factor = nearest_factor + away;
    if (factor > 0xFFFF) continue;
    int lowest = 0;
    int highest = 0xFFFF - (steps << shift);
    for (int k = 0; k <= steps; ++k) {
      const int level = rounded[static_cast<unsigned>(k)];
      lowest = std::max(lowest, ceil_div(level << 22, factor) - (k << shift));
      highest = std::min(
          highest, ceil_div((level + 1) << 22, factor) - (k << shift) - 1);
    }
    if (lowest <= highest) {
      channel.level_factor = static_cast<uint16_t>(factor);
      channel.level_offset = static_cast<uint16_t>(lowest);
      return true;
    }
  }
  return false;
}

// The entries the arithmetic misses; false when there are more than fit.
bool find_exceptions(const LevelTable& table, int shift,
                     const ChannelArithmetic& channel,
                     ExceptionList& exceptions, int32_t& count) {
  exceptions.fill({PosterizeArithmetic::kNoIndex, 0});
  count = 0;
  for (int k = 0; k <= table.steps; ++k) {
    const int index = k << shift;
    const int missing = table.entries[static_cast<unsigned>(k)] -
                        rational_level(channel, index);
    if (missing == 0) continue;
    if (count == PosterizeArithmetic::kMostExceptions) return false;
    exceptions[static_cast<unsigned>(count++)] = {
        static_cast<uint16_t>(index), static_cast<uint16_t>(missing)};
  }
  return true;
}

// The arithmetic of `table` with the fewest exceptions of the two ways to
// round ties, checked over all 256 values; false when it does not give the
// table.
bool fit_channel(const LevelTable& table, ChannelArithmetic& channel,
                 ExceptionList& exceptions, int32_t& count) {
  const int n = table.steps;
  channel = {};
  if (n == 0) {
    // Every value goes to 0, which all-zero factors give.
    count = 0;
    exceptions.fill({PosterizeArithmetic::kNoIndex, 0});
  } else {
    const int shift = index_shift(n);
    if (!fit_index(n, shift, channel)) return false;
    bool found = false;
    count = PosterizeArithmetic::kMostExceptions + 1;
    for (const int half : {n / 2, (n - 1) / 2}) {
      std::array<int, 256> rounded{};
      for (int k = 0; k <= n; ++k) {
        rounded[static_cast<unsigned>(k)] = (255 * k + half) / n;
      }
      ChannelArithmetic candidate = channel;
      ExceptionList candidate_exceptions;
      int32_t candidate_count = 0;
      if (fit_level(n, shift, rounded, candidate) &&
          find_exceptions(table, shift, candidate, candidate_exceptions,
                          candidate_count) &&
          candidate_count < count) {
        found = true;
        channel = candidate;
        exceptions = candidate_exceptions;
        count = candidate_count;
      }
    }
    if (!found) return false;
  }
  for (int v = 0; v < 256; ++v) {
    if (arithmetic_level(channel, exceptions, v) != nearest_level(table, v)) {
      return false;
    }
  }
  return true;
}

}  // namespace

PosterizeArithmetic build_posterize_arithmetic(const LevelTables& tables) {
  const LevelTable alpha = build_level_table(255);
  const LevelTable* const blue_green_red_alpha[4] = {
      &tables.blue, &tables.green, &tables.red, &alpha};
  PosterizeArithmetic arithmetic{};
  arithmetic.exact = true;
  for (unsigned c = 0; c < 4 && arithmetic.exact; ++c) {
    int32_t count = 0;
    arithmetic.exact =
        fit_channel(*blue_green_red_alpha[c], arithmetic.channels[c],
                    arithmetic.exceptions[c], count);
    arithmetic.exception_count = std::max(arithmetic.exception_count, count);
  }
  return arithmetic;
}

}  // namespace kvo
