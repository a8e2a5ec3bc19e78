#include "reduce/option_diffusion.h"

namespace kvo {

std::optional<OptionDiffusionPlan> prepare_option_plan(
    const DiffusionSettings& settings, const WorkingMemory& memory) {
  const DiffusionKernel& kernel = *settings.kernel;
  assert(kernel.neighbours.size() <= kMostKernelNeighbours);
  OptionDiffusionPlan plan{};
  plan.neighbour_count = static_cast<int>(kernel.neighbours.size());
  plan.divisor = kernel.divisor;
  plan.strength = settings.strength;
  plan.serpentine = settings.serpentine;
  plan.linear_light = settings.linear_light;
  if (!plan.linear_light) {
    plan.byte_shares = allocate_working_table<int16_t>(
        memory, kernel.neighbours.size() * OptionDiffusionPlan::kByteErrors);
    if (!plan.byte_shares) return std::nullopt;
  }
  for (std::size_t k = 0; k < kernel.neighbours.size(); ++k) {
    const DiffusionNeighbour& from = kernel.neighbours[k];
    OptionNeighbour& to = plan.neighbours[k];
    to.dx = from.dx;
    to.dy = from.dy;
    to.weight = from.weight;
    if (plan.linear_light) continue;
    int16_t* shares =
        plan.byte_shares.get() + k * OptionDiffusionPlan::kByteErrors;
    for (int error = -255; error <= 255; ++error) {
      shares[error + 255] = static_cast<int16_t>(
          diffusion_share(error, from.weight, kernel.divisor, plan.strength));
    }
    to.byte_shares = shares;
  }
  return plan;
}

}  // namespace kvo
