/*
 * Turns a seed and a running pixel position into noise words, and noise words into up and down
 * steps, one pixel at a time; the AVX2 kernels finish their last fewer than eight pixels here.
 */
#include "palette/noise_steps.h"

namespace kvo {

void hash_noise_scalar(uint32_t seed, uint32_t first, int32_t count,
                       uint32_t* noise) {
  for (int32_t k = 0; k < count; ++k) {
    noise[k] = pixel_noise(seed, first + static_cast<uint32_t>(k));
  }
}

void noise_steps_scalar(const uint32_t* noise, int32_t count,
                        const ByteOffsetTable& table, uint32_t* up,
                        uint32_t* down) {
  for (int32_t k = 0; k < count; ++k) {
    // Read before either store, because `up` may be the same array as `noise`.
    const uint32_t word = noise[k];
    const ChannelSteps steps = noise_steps(table, (word >> 16) & 0xFFu,
                                           (word >> 8) & 0xFFu, word & 0xFFu);
    up[k] = steps.up;
    down[k] = steps.down;
  }
}

const NoiseStepKernels kNoiseStepsScalar = {&hash_noise_scalar,
                                            &noise_steps_scalar};

}  // namespace kvo
