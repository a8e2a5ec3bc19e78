#include "utility/enlarge.h"

#if KVO_HAVE_NEON_KERNELS

#include <cassert>

#include "frame/vector_idioms_neon.h"

namespace kvo {

namespace {

// Factors up to 4: an interleaving store of `kFactor` copies of four
// source pixels writes each of them `kFactor` times in a row.
template <int kFactor>
int32_t enlarge_by_interleaving(const uint32_t* source, int32_t count,
                                uint32_t* destination) {
  int32_t x = 0;
  for (; x + 4 <= count; x += 4) {
    const uint32x4_t four = vld1q_u32(source + x);
    uint32_t* out = destination + x * kFactor;
    if constexpr (kFactor == 1) {
      vst1q_u32(out, four);
    } else if constexpr (kFactor == 2) {
      vst2q_u32(out, (uint32x4x2_t{{four, four}}));
    } else if constexpr (kFactor == 3) {
      vst3q_u32(out, (uint32x4x3_t{{four, four, four}}));
    } else {
      vst4q_u32(out, (uint32x4x4_t{{four, four, four, four}}));
    }
  }
  return x;
}

// Factors above 4: each pixel fills its run with whole vectors, the last
// one placed to end where the run ends (it may overlap the one before).
void enlarge_by_broadcasts(const uint32_t* source, int32_t count,
                           int32_t factor, uint32_t* destination) {
  for (int32_t x = 0; x < count; ++x) {
    const uint32x4_t pixel = vdupq_n_u32(source[x]);
    uint32_t* run = destination + x * factor;
    for (int32_t k = 0; k + 4 < factor; k += 4) vst1q_u32(run + k, pixel);
    vst1q_u32(run + factor - 4, pixel);
  }
}

}  // namespace

void enlarge_row_neon(const uint32_t* source, int32_t count, int32_t factor,
                      uint32_t* destination) {
  assert(factor >= 1);
  if (factor > 4) {
    enlarge_by_broadcasts(source, count, factor, destination);
    return;
  }
  const int32_t done =
      factor == 1   ? enlarge_by_interleaving<1>(source, count, destination)
      : factor == 2 ? enlarge_by_interleaving<2>(source, count, destination)
      : factor == 3 ? enlarge_by_interleaving<3>(source, count, destination)
                    : enlarge_by_interleaving<4>(source, count, destination);
  enlarge_row_scalar(source + done, count - done, factor,
                     destination + done * factor);
}

}  // namespace kvo

#endif
