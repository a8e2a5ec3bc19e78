#pragma once

#include <cstdint>

#include "frame/kernel_choice.h"
#include "palette/threshold_offsets.h"

namespace kvo {

// The blue-noise and random dithers' steps, a stretch of pixels at a time:
// the random dither's noise words hashed, and any noise words turned into
// steps through a table of byte offsets.
struct NoiseStepKernels {
  // noise[k] = pixel_noise(seed, first + k) for k < count.
  void (*hash)(uint32_t seed, uint32_t first, int32_t count, uint32_t* noise);
  // up[k] and down[k] = noise_steps(table, ...) of the red, green and blue
  // bytes of noise[k], for k < count; `noise` may be `up`.
  void (*steps)(const uint32_t* noise, int32_t count,
                const ByteOffsetTable& table, uint32_t* up, uint32_t* down);
};

void hash_noise_scalar(uint32_t seed, uint32_t first, int32_t count,
                       uint32_t* noise);
void noise_steps_scalar(const uint32_t* noise, int32_t count,
                        const ByteOffsetTable& table, uint32_t* up,
                        uint32_t* down);
extern const NoiseStepKernels kNoiseStepsScalar;
#if KVO_HAVE_AVX2_KERNELS
extern const NoiseStepKernels kNoiseStepsAvx2;
#endif

inline constexpr KernelFamily<NoiseStepKernels> kNoiseStepsFamily{
    &kNoiseStepsScalar, KVO_AVX2_TWIN(kNoiseStepsAvx2), nullptr};

}  // namespace kvo
