#include "utility/color_fill.h"

#if KVO_HAVE_NEON_KERNELS

#include "frame/vector_idioms_neon.h"

namespace kvo {

void fill_color_row_neon(uint32_t* pixels, int32_t count, uint32_t color) {
  const uint32x4_t fill = vdupq_n_u32(color);
  int32_t i = 0;
  for (; i + 8 <= count; i += 8) {
    const uint32x4_t low = neon::load_pixels(pixels + i);
    const uint32x4_t high = neon::load_pixels(pixels + i + 4);
    // The colour's own alpha bits, if any, are ORed in as the reference does.
    vst1q_u32(pixels + i,
              neon::keep_transparent(low, vorrq_u32(neon::alpha_of(low), fill)));
    vst1q_u32(pixels + i + 4, neon::keep_transparent(
                                  high, vorrq_u32(neon::alpha_of(high), fill)));
  }
  fill_color_row_scalar(pixels + i, count - i, color);
}

}  // namespace kvo

#endif
