#include "utility/value_search.h"

#if KVO_HAVE_NEON_KERNELS

#include <bit>

#include "frame/vector_idioms_neon.h"

namespace kvo {

namespace {

// Lanes whose value lies in [low, low + span]: with the unsigned offset
// value - low, a value below low wraps above the span.
uint32x4_t in_range(uint32x4_t pixels, uint32x4_t low, uint32x4_t span) {
  return vcleq_u32(vsubq_u32(pixels, low), span);
}

bool any_lane(uint32x4_t lanes) { return vmaxvq_u32(lanes) != 0; }

int32_t first_lane(uint32x4_t matches) {
  return std::countr_zero(lane_bits_neon(matches));
}

}  // namespace

int32_t find_in_range_row_neon(const uint32_t* pixels, int32_t count,
                               uint32_t low, uint32_t high) {
  const uint32x4_t low_vector = vdupq_n_u32(low);
  const uint32x4_t span = vdupq_n_u32(high - low);
  int32_t i = 0;
  // Blocks of 16 pixels are tested at once; a hit is then found by lanes.
  for (; i + 16 <= count; i += 16) {
    const uint32x4_t a = in_range(vld1q_u32(pixels + i), low_vector, span);
    const uint32x4_t b = in_range(vld1q_u32(pixels + i + 4), low_vector, span);
    const uint32x4_t c = in_range(vld1q_u32(pixels + i + 8), low_vector, span);
    const uint32x4_t d = in_range(vld1q_u32(pixels + i + 12), low_vector, span);
    if (!any_lane(vorrq_u32(vorrq_u32(a, b), vorrq_u32(c, d)))) continue;
    if (any_lane(a)) return i + first_lane(a);
    if (any_lane(b)) return i + 4 + first_lane(b);
    if (any_lane(c)) return i + 8 + first_lane(c);
    return i + 12 + first_lane(d);
  }
  for (; i + 4 <= count; i += 4) {
    const uint32x4_t a = in_range(vld1q_u32(pixels + i), low_vector, span);
    if (any_lane(a)) return i + first_lane(a);
  }
  return i + find_in_range_row_scalar(pixels + i, count - i, low, high);
}

}  // namespace kvo

#endif
