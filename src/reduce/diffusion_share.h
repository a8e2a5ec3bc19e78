#pragma once

#include <cstdint>

#include "reduce/diffusion_kernels.h"

namespace kvo {

// The share of error of one neighbour: error x weight x strength /
// (divisor x 256) rounded to the nearest integer, halves away from zero,
// worked in integers. Divisors such as 48 and 42 have no exact reciprocal in
// double, so the share is never formed from one; for a power-of-two divisor
// at full strength it equals the double rule of the four level exports,
// trunc(error x (1 / divisor) x weight +- 0.5), for every byte error.
// `error` is a byte error (-255 to 255) or a linear-light one (-65535 to
// 65535): error x 8 x 256 stays within int32_t.
inline constexpr int kFullStrength = 256;

constexpr int diffusion_share(int error, int weight, int divisor,
                              int strength) {
  const int scaled = error * weight * strength;
  const int whole = divisor * kFullStrength;
  const int half = whole / 2;
  return scaled >= 0 ? (scaled + half) / whole : -((half - scaled) / whole);
}

// What a call of the two option diffusers asks for, checked at the boundary.
struct DiffusionSettings {
  const DiffusionKernel* kernel;
  bool serpentine;    // odd rows right to left, the kernel mirrored
  bool linear_light;  // errors measured and shared in linear light
  int strength;       // 0 to 256
};

// Kernel number 0 to 8, options of the known bits only, strength 0 to 256;
// false for anything else.
bool read_diffusion_settings(int32_t kernel, uint32_t options,
                             int32_t strength, DiffusionSettings& settings);

}  // namespace kvo
