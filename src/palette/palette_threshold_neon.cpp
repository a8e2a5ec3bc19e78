#include "palette/palette_threshold.h"

#if KVO_HAVE_NEON_KERNELS

#include <arm_neon.h>

namespace kvo {

// Four pixels a vector, as the AVX2 twin does eight: the saturating byte add
// and subtract are the reference's held sums.
void threshold_pass_neon(const uint32_t* pixels, ThresholdSteps steps,
                         uint32_t* keys, int32_t count) {
  const uint32x4_t colour = vdupq_n_u32(0x00FFFFFFu);
  int32_t i = 0;
  for (; i + 4 <= count; i += 4) {
    const uint8x16_t pixel = vreinterpretq_u8_u32(vld1q_u32(pixels + i));
    const uint8x16_t up = vreinterpretq_u8_u32(vld1q_u32(steps.up + i));
    const uint8x16_t down = vreinterpretq_u8_u32(vld1q_u32(steps.down + i));
    const uint32x4_t key =
        vreinterpretq_u32_u8(vqsubq_u8(vqaddq_u8(pixel, up), down));
    vst1q_u32(keys + i, vandq_u32(key, colour));
  }
  for (; i < count; ++i) {
    keys[i] = stepped_key(pixels[i], steps.up[i], steps.down[i]);
  }
}

const PaletteThresholdKernels kPaletteThresholdNeon = {
    &threshold_pass_neon, &resolve_threshold_keys<nearest_in_list>};

}  // namespace kvo

#endif
