#include "utility/color_fill.h"

#if KVO_HAVE_NEON_KERNELS

#include "frame/vector_idioms_neon.h"

namespace kvo {

namespace {

// The colour's own alpha bits, if any, are ORed in, as the reference does.
uint32x4_t filled(uint32x4_t pixels, uint32x4_t fill) {
  return keep_transparent_neon(vorrq_u32(alpha_of_neon(pixels), fill), pixels);
}

}  // namespace

void fill_color_row_neon(uint32_t* pixels, int32_t count, uint32_t color) {
  const uint32x4_t fill = vdupq_n_u32(color);
  int32_t i = 0;
  for (; i + 8 <= count; i += 8) {
    const uint32x4_t low = vld1q_u32(pixels + i);
    const uint32x4_t high = vld1q_u32(pixels + i + 4);
    vst1q_u32(pixels + i, filled(low, fill));
    vst1q_u32(pixels + i + 4, filled(high, fill));
  }
  fill_color_row_scalar(pixels + i, count - i, color);
}

}  // namespace kvo

#endif
