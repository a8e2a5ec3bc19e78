#pragma once

#include "frame/cpu_features.h"

#if KVO_HAVE_NEON_KERNELS

#include <arm_neon.h>

#include <cstdint>

// The vector steps the NEON twins share, four 0xAARRGGBB pixels a vector.
namespace kvo::neon {

inline uint32x4_t alpha_mask() { return vdupq_n_u32(0xFF000000u); }

inline uint32x4_t alpha_of(uint32x4_t pixels) {
  return vandq_u32(pixels, alpha_mask());
}

// The lanes whose pixel has an alpha byte other than 0: the only pixels a
// reducer or the fill changes.
inline uint32x4_t visible_lanes(uint32x4_t pixels) {
  return vtstq_u32(pixels, alpha_mask());
}

// `result` in the visible lanes; the transparent pixels put back whole,
// colour bits and all.
inline uint32x4_t keep_transparent(uint32x4_t pixels, uint32x4_t result) {
  return vbslq_u32(visible_lanes(pixels), result, pixels);
}

// The pixels' own alpha bytes with the colour bytes of `colour`.
inline uint32x4_t with_alpha_of(uint32x4_t pixels, uint32x4_t colour) {
  return vbslq_u32(alpha_mask(), pixels, colour);
}

// One rung of a byte ladder (see ByteLadder): the byte lanes whose value
// has reached the rung's threshold, all ones there and zero elsewhere.
inline uint8x16_t rung_reached(uint8x16_t values, uint8x16_t thresholds) {
  return vcgeq_u8(values, thresholds);
}

// A 32-bit word of one byte a channel, in every lane.
inline uint8x16_t byte_lanes(uint32_t word) {
  return vreinterpretq_u8_u32(vdupq_n_u32(word));
}

inline uint32x4_t load_pixels(const uint32_t* at) { return vld1q_u32(at); }
inline uint8x16_t load_bytes(const uint32_t* at) {
  return vreinterpretq_u8_u32(vld1q_u32(at));
}
inline void store_bytes(uint32_t* at, uint8x16_t bytes) {
  vst1q_u32(at, vreinterpretq_u32_u8(bytes));
}

// Bit j set where 16-bit lane j of a compare result is set.
inline uint32_t lane_bits(uint16x8_t lanes) {
  const uint16_t kBits[8] = {1, 2, 4, 8, 16, 32, 64, 128};
  return vaddvq_u16(vandq_u16(lanes, vld1q_u16(kBits)));
}

// Bit j set where 32-bit lane j of a compare result is set.
inline uint32_t lane_bits(uint32x4_t lanes) {
  const uint32_t kBits[4] = {1, 2, 4, 8};
  return vaddvq_u32(vandq_u32(lanes, vld1q_u32(kBits)));
}

}  // namespace kvo::neon

#endif
