#pragma once

#include <algorithm>
#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "frame/argument_checks.h"
#include "frame/pixel_channels.h"
#include "frame/working_memory.h"
#include "reduce/diffusion_kernels.h"
#include "reduce/diffusion_share.h"
#include "reduce/linear_light.h"

namespace kvo {

// The diffusion of the two option exports (kvoDiffuseLevels and
// kvoDiffusePalette): any numbered kernel, serpentine rows, a strength and
// linear light, onto whatever a quantiser makes of each pixel. As in the
// level exports the picture alone carries the error: each share is added to
// its neighbour's channel at once and clamped there, holes drop theirs.

// A kernel neighbour with its shares of every byte error (-255 to 255).
struct OptionNeighbour {
  int dx;
  int dy;
  int weight;
  const int16_t* byte_shares;  // indexed by error + 255; null in linear light
};

struct OptionDiffusionPlan {
  static constexpr int kByteErrors = 2 * 255 + 1;

  std::array<OptionNeighbour, kMostKernelNeighbours> neighbours;
  int neighbour_count;
  int divisor;
  int strength;
  bool serpentine;
  bool linear_light;
  // The neighbours' byte shares, one run of kByteErrors each; linear light
  // forms its shares as they are needed, from errors up to 65535.
  WorkingTable<int16_t> byte_shares;
};

// Null when the share tables cannot be allocated.
std::optional<OptionDiffusionPlan> prepare_option_plan(
    const DiffusionSettings& settings, const WorkingMemory& memory);

// A row runs right to left when the plan is serpentine and its index odd.
inline bool row_is_reversed(const OptionDiffusionPlan& plan, int32_t row) {
  return plan.serpentine && (row & 1) != 0;
}

namespace option_diffusion_detail {

struct ActiveNeighbour {
  std::ptrdiff_t offset;  // from the pixel, the kernel mirrored as the row runs
  int32_t shift;          // the neighbour's column less the pixel's
  int weight;
  const int16_t* byte_shares;
};

template <bool kLinear>
int shared_channel(int channel, int error, const ActiveNeighbour& neighbour,
                   const OptionDiffusionPlan& plan) {
  if constexpr (kLinear) {
    const int linear =
        kLinearOfByte[static_cast<unsigned>(channel)] +
        diffusion_share(error, neighbour.weight, plan.divisor, plan.strength);
    return byte_of_linear(std::clamp(linear, 0, kMostLinear));
  } else {
    return std::clamp(
        channel + neighbour.byte_shares[static_cast<unsigned>(error + 255)], 0,
        255);
  }
}

template <bool kLinear>
int channel_error(int from, int to) {
  if constexpr (kLinear) {
    return kLinearOfByte[static_cast<unsigned>(from)] -
           kLinearOfByte[static_cast<unsigned>(to)];
  } else {
    return from - to;
  }
}

template <bool kLinear, typename Quantise>
void diffuse_option_row_in(uint32_t* pixels, const PictureSize& size,
                           int32_t row, int32_t done,
                           const OptionDiffusionPlan& plan,
                           Quantise& quantise) {
  const bool reversed = row_is_reversed(plan, row);
  const int32_t step = reversed ? -1 : 1;
  const int32_t width = size.width;
  std::array<ActiveNeighbour, kMostKernelNeighbours> active;
  int active_count = 0;
  const int32_t rows_below = size.height - 1 - row;
  for (int k = 0; k < plan.neighbour_count; ++k) {
    const OptionNeighbour& n = plan.neighbours[static_cast<std::size_t>(k)];
    if (n.dy > rows_below) continue;
    const int32_t shift = n.dx * step;
    active[static_cast<std::size_t>(active_count++)] = {
        std::ptrdiff_t{n.dy} * width + shift, shift, n.weight, n.byte_shares};
  }

  uint32_t* const row_pixels = pixels + std::ptrdiff_t{row} * width;
  const int32_t row_index = row * width;
  int32_t x = reversed ? width - 1 - done : done;
  for (int32_t left = width - done; left > 0; --left, x += step) {
    uint32_t* const here = row_pixels + x;
    const uint32_t pixel = *here;
    if (is_transparent(pixel)) continue;
    const uint32_t quantised = quantise(pixel, row_index + x);
    if (quantised == pixel) continue;
    *here = quantised;
    const int red_error = channel_error<kLinear>(red_of(pixel), red_of(quantised));
    const int green_error =
        channel_error<kLinear>(green_of(pixel), green_of(quantised));
    const int blue_error =
        channel_error<kLinear>(blue_of(pixel), blue_of(quantised));
    for (int k = 0; k < active_count; ++k) {
      const ActiveNeighbour& n = active[static_cast<std::size_t>(k)];
      if (static_cast<uint32_t>(x + n.shift) >= static_cast<uint32_t>(width)) {
        continue;
      }
      uint32_t* const there = here + n.offset;
      const uint32_t target = *there;
      if (is_transparent(target)) continue;
      *there = with_channels(
          target, shared_channel<kLinear>(red_of(target), red_error, n, plan),
          shared_channel<kLinear>(green_of(target), green_error, n, plan),
          shared_channel<kLinear>(blue_of(target), blue_error, n, plan));
    }
  }
}

}  // namespace option_diffusion_detail

// Diffuses one row after the `done` pixels the walk has already handled in
// it (in the row's direction): quantise(pixel, index) gives the pixel's new
// value, alpha byte kept, and may note the index.
template <typename Quantise>
void diffuse_option_row(uint32_t* pixels, const PictureSize& size, int32_t row,
                        int32_t done, const OptionDiffusionPlan& plan,
                        Quantise& quantise) {
  assert(row >= 0 && row < size.height && done >= 0 && done < size.width);
  if (plan.linear_light) {
    option_diffusion_detail::diffuse_option_row_in<true>(pixels, size, row,
                                                         done, plan, quantise);
  } else {
    option_diffusion_detail::diffuse_option_row_in<false>(pixels, size, row,
                                                          done, plan, quantise);
  }
}

}  // namespace kvo
