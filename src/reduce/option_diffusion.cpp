#include "reduce/option_diffusion.h"

namespace kvo {
namespace {

// diffusion_share of every byte error into shares[error + 255], without a
// division each: for errors 0 to 255 the numerator error x weight x
// strength + whole / 2 grows by weight x strength (at most 2048, below two
// wholes of at least 1024) each step, so the quotient and remainder follow
// it by subtraction; a negative error's share is the positive one negated,
// halves away from zero.
void fill_byte_shares(int16_t* shares, int weight, int divisor, int strength) {
  const int whole = divisor * kFullStrength;
  const int step = weight * strength;
  int quotient = 0;
  int remainder = whole / 2;
  for (int error = 0; error <= 255; ++error) {
    assert(quotient == diffusion_share(error, weight, divisor, strength));
    shares[255 + error] = static_cast<int16_t>(quotient);
    shares[255 - error] = static_cast<int16_t>(-quotient);
    remainder += step;
    while (remainder >= whole) {
      remainder -= whole;
      ++quotient;
    }
  }
}

}  // namespace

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
  const uint64_t whole = uint64_t{static_cast<unsigned>(kernel.divisor)} *
                         kFullStrength;
  plan.share_reciprocal =
      ((uint64_t{1} << OptionDiffusionPlan::kReciprocalShift) + whole - 1) /
      whole;
  while (plan.in_row_count < plan.neighbour_count &&
         kernel.neighbours[static_cast<std::size_t>(plan.in_row_count)].dy ==
             0) {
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
    fill_byte_shares(shares, from.weight, kernel.divisor, plan.strength);
    to.byte_shares = shares;
  }
  if (plan.linear_light) return plan;
  // The runs of the rows below, copied from the neighbours' own.
  int16_t* below = plan.byte_shares.get() + neighbour_runs;
  plan.below_shares = below;
  for (int error = 0; error < OptionDiffusionPlan::kByteErrors; ++error) {
    for (int lane = 0; lane < OptionDiffusionPlan::kBelowLanes; ++lane) {
      const int k = plan.in_row_count + lane;
      *below++ = k < plan.neighbour_count
                     ? plan.neighbours[static_cast<std::size_t>(k)]
                           .byte_shares[error]
                     : int16_t{0};
    }
  }
  return plan;
}

}  // namespace kvo
