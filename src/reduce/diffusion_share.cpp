/*
 * Turns a kernel number, option bits and strength into checked settings for a diffusion call.
 */
#include "reduce/diffusion_share.h"

#include <iterator>

#include "kvoDither.h"

namespace kvo {

// A kernel added to the table or to the public numbers alone stops the build here.
static_assert(std::size(kNumberedKernels) == KVO_KERNEL_FALSE_FLOYD_STEINBERG + 1);
static_assert(kFullStrength == KVO_FULL_STRENGTH);

bool read_diffusion_settings(int32_t kernel, uint32_t options,
                             int32_t strength, DiffusionSettings& settings) {
  constexpr uint32_t kKnownOptions = KVO_SERPENTINE | KVO_LINEAR_LIGHT;
  if (kernel < 0 || kernel >= static_cast<int32_t>(std::size(kNumberedKernels)) ||
      (options & ~kKnownOptions) != 0 || strength < 0 ||
      strength > kFullStrength) {
    return false;
  }
  // Written only once every check has passed, so a refusal leaves `settings` untouched.
  settings.kernel = kNumberedKernels[static_cast<unsigned>(kernel)];
  settings.serpentine = (options & KVO_SERPENTINE) != 0;
  settings.linear_light = (options & KVO_LINEAR_LIGHT) != 0;
  settings.strength = strength;
  return true;
}

}  // namespace kvo
