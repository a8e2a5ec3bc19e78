#pragma once

#include <array>
#include <cstdint>

#include "frame/level_table.h"

namespace kvo {

// A channel's NearestLevel written as arithmetic on 16-bit lanes, so that a
// twin computes it with two multiplies whatever the step count n. With the
// value v in the high byte of its lane (256 v):
//
//   index = (high(256 v * index_factor) + index_offset) & index_mask
//   level = high((index + level_offset) * level_factor) >> 6
//
// where high() is the high 16 bits of a 16 x 16-bit product. The index is
// the nearest entry's k = round(v * n / 255) times 2^b, b = 7 plus the most
// doublings of n that stay below 256, so that the factors of every step
// count keep 15 or 16 bits and every channel shares the shift; the level is
// round(k * 255 / n), with the ties of an even n rounded up or down,
// whichever meets the table more often. The table's entries are rounded
// from doubles, which puts a few of them one away from that value; those
// are listed as exceptions, each a level and what the table adds to it. The
// levels of different k differ, so a twin finds them among the output bytes
// of all channels at once.
struct ChannelArithmetic {
  uint16_t index_factor;
  uint16_t index_offset;
  uint16_t index_mask;
  uint16_t level_offset;
  uint16_t level_factor;
};

struct LevelException {
  uint8_t level;
  uint8_t delta;  // added modulo 256; 0 in the unused slots
};

struct PosterizeArithmetic {
  // The most exceptions one channel has over all step counts is 6 (n = 210).
  static constexpr int32_t kMostExceptions = 8;
  using ExceptionList = std::array<LevelException, kMostExceptions>;

  // False when the arithmetic did not give every channel's table (never
  // for step counts 0 to 255, as the tests check); the twins then leave the
  // rows to the scalar kernel.
  bool exact;
  int32_t exception_count;  // the most of any channel
  // Blue, green, red and alpha, in the order of the pixel's bytes; alpha
  // with 255 steps, which give every value back.
  std::array<ChannelArithmetic, 4> channels;
  std::array<ExceptionList, 4> exceptions;
};

// The arithmetic of the three tables, checked against them over all 256
// channel values.
PosterizeArithmetic build_posterize_arithmetic(const LevelTables& tables);

}  // namespace kvo
