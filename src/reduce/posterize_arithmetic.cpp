#include "reduce/posterize_arithmetic.h"

#include <algorithm>
#include <cassert>

namespace kvo {

namespace {

using ExceptionList = PosterizeArithmetic::ExceptionList;

// The high half of a 16 x 16-bit product (the offsets' search may go
// past 16 bits, which the product's 32 bits still hold).
int high(int x, int factor) {
  const uint32_t product =
      static_cast<uint32_t>(x) * static_cast<uint32_t>(factor);
  return static_cast<int>(product >> 16);
}

int index_of(const ChannelArithmetic& channel, int v) {
  return (high(256 * v, channel.index_factor) + channel.index_offset) &
         channel.index_mask;
}

int rational_level(const ChannelArithmetic& channel, int index) {
  return high(index + channel.level_offset, channel.level_factor) >> 6;
}

uint8_t arithmetic_level(const ChannelArithmetic& channel,
                         const ExceptionList& exceptions, int32_t count,
                         int v) {
  const int rational = rational_level(channel, index_of(channel, v));
  int level = rational;
  for (int32_t e = 0; e < count; ++e) {
    const LevelException& exception = exceptions[static_cast<unsigned>(e)];
    if (exception.level == rational) level += exception.delta;
  }
  return static_cast<uint8_t>(level);
}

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
  const int nearest_factor = (steps * (1 << (shift + 8)) + 127) / 255;
  for (const int factor : {nearest_factor, nearest_factor + 1}) {
    // Each v bounds the offset from both sides.
    int lowest = 0;
    int highest = (1 << shift) - 1;
    for (int v = 0; v < 256; ++v) {
      // round(v n / 255), as the quotient of v n + 127 by 255 (0x8081 / 2^23
      // is exact for dividends below 2^16).
      const int k = ((v * steps + 127) * 0x8081) >> 23;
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
// away; false when none has an offset that fits every k. The least offset
// that reaches every level is some 30 to 70, so it is found by counting up.
bool fit_level(int steps, int shift, const std::array<int, 256>& rounded,
               ChannelArithmetic& channel) {
  const int nearest_factor =
      ((255 << 22) + (steps << (shift - 1))) / (steps << shift);
  for (const int away : {0, 1, -1, 2, -2}) {
    const int factor = nearest_factor + away;
    if (factor > 0xFFFF) continue;
    int offset = 0;
    for (int k = 0; k <= steps; ++k) {
      const int level = rounded[static_cast<unsigned>(k)];
      while ((high((k << shift) + offset, factor) >> 6) < level) ++offset;
    }
    bool fits = (steps << shift) + offset <= 0xFFFF;
    for (int k = 0; k <= steps && fits; ++k) {
      fits = (high((k << shift) + offset, factor) >> 6) ==
             rounded[static_cast<unsigned>(k)];
    }
    if (fits) {
      channel.level_factor = static_cast<uint16_t>(factor);
      channel.level_offset = static_cast<uint16_t>(offset);
      return true;
    }
  }
  return false;
}

// The entries the arithmetic misses; false when there are more than fit.
bool find_exceptions(const LevelTable& table, int shift,
                     const ChannelArithmetic& channel,
                     ExceptionList& exceptions, int32_t& count) {
  exceptions.fill({0, 0});
  count = 0;
  for (int k = 0; k <= table.steps; ++k) {
    const int rational = rational_level(channel, k << shift);
    const int missing = table.entries[static_cast<unsigned>(k)] - rational;
    if (missing == 0) continue;
    if (count == PosterizeArithmetic::kMostExceptions) return false;
    exceptions[static_cast<unsigned>(count++)] = {
        static_cast<uint8_t>(rational), static_cast<uint8_t>(missing)};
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
    exceptions.fill({0, 0});
  } else {
    const int shift = index_shift(n);
    if (!fit_index(n, shift, channel)) return false;
    bool found = false;
    count = PosterizeArithmetic::kMostExceptions + 1;
    // Ties of an even n rounded up, then down where up misses entries.
    for (int down = 0; down < 2 - n % 2 && count > 0; ++down) {
      // round(k * 255 / n) for k = 0 to n, its remainder carried.
      std::array<int, 256> rounded{};
      int level = 0;
      int rest = n / 2 - down;
      for (int k = 0; k <= n; ++k) {
        rounded[static_cast<unsigned>(k)] = level;
        for (rest += 255; rest >= n; rest -= n) ++level;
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
    if (arithmetic_level(channel, exceptions, count, v) !=
        nearest_level(table, v)) {
      return false;
    }
  }
  return true;
}

}  // namespace

PosterizeArithmetic build_posterize_arithmetic(const LevelTables& tables) {
  const LevelTable* const blue_green_red[3] = {&tables.blue, &tables.green,
                                               &tables.red};
  PosterizeArithmetic arithmetic{};
  arithmetic.exact = true;
  for (unsigned c = 0; c < 3 && arithmetic.exact; ++c) {
    // Channels of the same step count (the usual case) share one fit.
    if (c > 0 && blue_green_red[c]->steps == blue_green_red[c - 1]->steps) {
      arithmetic.channels[c] = arithmetic.channels[c - 1];
      arithmetic.exceptions[c] = arithmetic.exceptions[c - 1];
      continue;
    }
    int32_t count = 0;
    arithmetic.exact = fit_channel(*blue_green_red[c], arithmetic.channels[c],
                                   arithmetic.exceptions[c], count);
    arithmetic.exception_count = std::max(arithmetic.exception_count, count);
  }
  // Alpha keeps its value: the index is 128 v, masked by nothing it holds,
  // and the level (128 v * 2^15 >> 16) >> 6 = v.
  arithmetic.channels[3] = {0x8000, 0, 0xFF80, 0, 0x8000};
  return arithmetic;
}

}  // namespace kvo
