/*
 * Turns a call's diffusion settings into the plan its rows read, so that the constants for
 * dividing the error shares are worked out once, ahead of the walk.
 */
#include "reduce/option_diffusion.h"

#include <bit>

namespace kvo {

OptionDiffusionPlan make_option_plan(const DiffusionSettings& settings) {
  const DiffusionKernel& kernel = *settings.kernel;
  assert(kernel.neighbours.size() <= kMostKernelNeighbours);
  OptionDiffusionPlan plan{};
  plan.neighbour_count = static_cast<int>(kernel.neighbours.size());
  plan.divisor = kernel.divisor;
  plan.strength = settings.strength;
  plan.serpentine = settings.serpentine;
  plan.linear_light = settings.linear_light;
  plan.error_rows = error_rows_of(kernel);
  const uint64_t whole = uint64_t{static_cast<unsigned>(kernel.divisor)} *
                         kFullStrength;
  plan.share_reciprocal =
      ((uint64_t{1} << OptionDiffusionPlan::kReciprocalShift) + whole - 1) /
      whole;
  plan.share_shift = -1;
  // A power of two shares no bit with the number below it: 16 x 256 = 4096 gives a shift of 12,
  // while 42 x 256 = 10752 keeps -1.
  if ((whole & (whole - 1)) == 0) {
    plan.share_shift = std::countr_zero(whole);
  }
  for (std::size_t k = 0; k < kernel.neighbours.size(); ++k) {
    const DiffusionNeighbour& from = kernel.neighbours[k];
    plan.neighbours[k] = {from.dx, from.dy, from.weight};
  }
  return plan;
}

}  // namespace kvo
