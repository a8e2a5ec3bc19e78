#pragma once

// What the NEON twins do to pixels in the same way, four 0xAARRGGBB pixels
// a vector. Only the twins' files include it.
#include "frame/cpu_features.h"

#if KVO_HAVE_NEON_KERNELS

#include <arm_neon.h>

#include <cstdint>

#include "frame/pixel_channels.h"

namespace kvo {

inline uint32x4_t alpha_mask_neon() { return vdupq_n_u32(kAlphaMask); }

// The alpha byte of each pixel, the colour bits cleared.
inline uint32x4_t alpha_of_neon(uint32x4_t pixels) {
  return vandq_u32(pixels, alpha_mask_neon());
}

// All ones in the lanes of the visible pixels (alpha above 0), zero in
// those of the transparent ones.
inline uint32x4_t visible_lanes_neon(uint32x4_t pixels) {
  return vtstq_u32(pixels, alpha_mask_neon());
}

// `result` in the lanes of visible pixels; a transparent pixel stays as it
// was, all 32 bits, as every reducer leaves it.
inline uint32x4_t keep_transparent_neon(uint32x4_t result, uint32x4_t pixels) {
  return vbslq_u32(visible_lanes_neon(pixels), result, pixels);
}

// The compare of a ByteLadder's rung: all ones in each byte lane whose value
// has reached the rung's threshold for that lane, zero elsewhere. NEON
// compares unsigned bytes directly.
inline uint8x16_t rung_reached_neon(uint8x16_t values, uint8x16_t thresholds) {
  return vcgeq_u8(values, thresholds);
}

// A rung's 32-bit word, one byte a channel, in every pixel lane.
inline uint8x16_t rung_lanes_neon(uint32_t word) {
  return vreinterpretq_u8_u32(vdupq_n_u32(word));
}

// Bit j set where 16-bit lane j of a compare result is set.
inline uint32_t lane_bits_neon(uint16x8_t lanes) {
  const uint16_t bits[8] = {1, 2, 4, 8, 16, 32, 64, 128};
  return vaddvq_u16(vandq_u16(lanes, vld1q_u16(bits)));
}

// Bit j set where 32-bit lane j of a compare result is set.
inline uint32_t lane_bits_neon(uint32x4_t lanes) {
  const uint32_t bits[4] = {1, 2, 4, 8};
  return vaddvq_u32(vandq_u32(lanes, vld1q_u32(bits)));
}

}  // namespace kvo

#endif
