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
  const auto neighbour = [&](int k) -> const DiffusionNeighbour& {
    return kernel.neighbours[static_cast<std::size_t>(k)];
  };
  while (plan.in_row_count < plan.neighbour_count &&
         neighbour(plan.in_row_count).dy == 0) {
    ++plan.in_row_count;
  }
  assert(plan.neighbour_count - plan.in_row_count <=
         OptionDiffusionPlan::kBelowLanes);
  const std::size_t neighbour_runs =
      kernel.neighbours.size() * OptionDiffusionPlan::kByteErrors;
  if (!plan.linear_light) {
    plan.byte_shares = allocate_working_table<int16_t>(
        memory, neighbour_runs + std::size_t{OptionDiffusionPlan::kByteErrors} *
                                     OptionDiffusionPlan::kBelowLanes);
    if (!plan.byte_shares) return std::nullopt;
    int16_t* below = plan.byte_shares.get() + neighbour_runs;
    plan.below_shares = below;
    for (int error = -255; error <= 255; ++error) {
      for (int lane = 0; lane < OptionDiffusionPlan::kBelowLanes; ++lane) {
        const int k = plan.in_row_count + lane;
        *below++ = static_cast<int16_t>(
            k < plan.neighbour_count
                ? diffusion_share(error, neighbour(k).weight, kernel.divisor,
                                  plan.strength)
                : 0);
      }
    }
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
