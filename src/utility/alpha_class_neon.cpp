#include "utility/alpha_class.h"

#if KVO_HAVE_NEON_KERNELS

#include "frame/vector_idioms_neon.h"

namespace kvo {

namespace {

// Adding 1 to the alpha byte turns 255 into 0 and 0 into 1, so pixels are
// all opaque or transparent exactly when bits 25-31 of every sum are clear.
bool any_partly_transparent(uint32x4_t sums) {
  return vmaxvq_u32(vandq_u32(sums, vdupq_n_u32(0xFE000000u))) != 0;
}

}  // namespace

// A fully transparent pixel is one below 0x01000000, so the run's smallest
// value tells whether it holds one.
int32_t alpha_class_row_neon(const uint32_t* pixels, int32_t count) {
  const uint32x4_t one_alpha = vdupq_n_u32(0x01000000u);
  uint32x4_t smallest = vdupq_n_u32(0xFFFFFFFFu);
  int32_t i = 0;
  // Blocks of 16 pixels between tests keep the test off the critical path.
  for (; i + 16 <= count; i += 16) {
    const uint32x4_t a = vld1q_u32(pixels + i);
    const uint32x4_t b = vld1q_u32(pixels + i + 4);
    const uint32x4_t c = vld1q_u32(pixels + i + 8);
    const uint32x4_t d = vld1q_u32(pixels + i + 12);
    const uint32x4_t sums =
        vorrq_u32(vorrq_u32(vaddq_u32(a, one_alpha), vaddq_u32(b, one_alpha)),
                  vorrq_u32(vaddq_u32(c, one_alpha), vaddq_u32(d, one_alpha)));
    if (any_partly_transparent(sums)) return kPartlyTransparent;
    smallest = vminq_u32(smallest, vminq_u32(vminq_u32(a, b), vminq_u32(c, d)));
  }
  for (; i + 4 <= count; i += 4) {
    const uint32x4_t a = vld1q_u32(pixels + i);
    if (any_partly_transparent(vaddq_u32(a, one_alpha))) {
      return kPartlyTransparent;
    }
    smallest = vminq_u32(smallest, a);
  }
  const int32_t tail = alpha_class_row_scalar(pixels + i, count - i);
  if (tail != kAllOpaque) return tail;
  return vminvq_u32(smallest) < 0x01000000u ? kOpaqueAndTransparent
                                            : kAllOpaque;
}

}  // namespace kvo

#endif
