#pragma once

#include <array>
#include <cstdint>

namespace kvo {

// How the palette threshold dithers turn a threshold into a channel offset,
// and how the spread of the offsets comes from a palette. docs/rules.md
// gives each rule with a worked example.

// The greatest spread a host may give; -1 (KVO_SPREAD_FROM_PALETTE) asks
// for the spread derived from the palette.
inline constexpr int32_t kMostSpread = 255;
inline constexpr int32_t kSpreadFromPalette = -1;

// x rounded to the nearest integer, halves away from zero.
int32_t rounded_offset(double x);

// The offset of a threshold t in [0, 1): spread * (t - 0.5), rounded.
int32_t threshold_offset(double t, int32_t spread);

// The offset of a matrix value m in a matrix of `cells` cells: t is
// (m + 0.5) / cells, with m first held to 0 .. cells - 1.
int32_t matrix_offset(int32_t m, int64_t cells, int32_t spread);

// The offset of a noise byte b: t is (b + 0.5) / 256.
int32_t byte_offset(int b, int32_t spread);

// The random dither's 32 bits for a pixel: lowbias32(index + lowbias32(seed)),
// its bits 16-23, 8-15 and 0-7 the noise bytes of red, green and blue.
// Inline, as the random dither works it out for every pixel.
inline uint32_t mix_bits(uint32_t x) {
  x ^= x >> 16;
  x *= 0x7FEB352Du;
  x ^= x >> 15;
  x *= 0x846CA68Bu;
  x ^= x >> 16;
  return x;
}
inline uint32_t pixel_noise(uint32_t seed, uint32_t index) {
  return mix_bits(index + mix_bits(seed));
}

// An offset of all three channels as two saturating steps: the colour rises
// by `up` and then falls by `down`, byte by byte, which is v + offset held
// to 0 .. 255 in each channel (at most one of the two bytes is nonzero).
// Bytes in the places of 0x00RRGGBB; the alpha byte of both is 0.
struct ChannelSteps {
  uint32_t up;
  uint32_t down;
};

ChannelSteps channel_steps(int32_t red, int32_t green, int32_t blue);

// The up and down bytes of every noise byte, at bit 0, and the spread
// they were worked out for.
struct ByteOffsetTable {
  std::array<uint8_t, 256> up;
  std::array<uint8_t, 256> down;
  int32_t spread;
};

ByteOffsetTable byte_offset_table(int32_t spread);

// The steps of a pixel whose noise bytes are (red, green, blue).
inline ChannelSteps noise_steps(const ByteOffsetTable& table, uint32_t red,
                                uint32_t green, uint32_t blue) {
  return {uint32_t{table.up[red]} << 16 | uint32_t{table.up[green]} << 8 |
              table.up[blue],
          uint32_t{table.down[red]} << 16 | uint32_t{table.down[green]} << 8 |
              table.down[blue]};
}

// The spread derived from `count` (1 to 256) entries 0x00RRGGBB: for each
// distinct colour, the distance to the nearest other distinct colour; the
// spread is the median of those distances (the element count / 2 of them in
// ascending order), times kSpreadPerDistance, rounded and held to 255; 0
// for a palette of one colour.
inline constexpr double kSpreadPerDistance = 1.0;
int32_t spread_from_palette(const uint32_t* palette, int32_t count);

}  // namespace kvo
