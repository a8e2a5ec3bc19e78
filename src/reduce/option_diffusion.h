#pragma once

#include <algorithm>
#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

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
  // Lanes of a run of below_shares: the most neighbours in the rows below.
  static constexpr int kBelowLanes = 16;

  std::array<OptionNeighbour, kMostKernelNeighbours> neighbours;
  int neighbour_count;
  int divisor;
  int strength;
  bool serpentine;
  bool linear_light;
  // The neighbours in the pixel's own row, which come first in every kernel.
  int in_row_count;
  // The neighbours' byte shares, one run of kByteErrors each, then for each
  // byte error one run of kBelowLanes: the shares of the neighbours in the
  // rows below in order, zero past the last (null in linear light, which
  // forms its shares as they are needed, from errors up to 65535).
  WorkingTable<int16_t> byte_shares;
  const int16_t* below_shares;  // indexed by (error + 255) x kBelowLanes
  // ceil(2^kReciprocalShift / (divisor x 256)), by which linear light's
  // shares divide (linear_share).
  static constexpr int kReciprocalShift = 42;
  uint64_t share_reciprocal;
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

// diffusion_share(error, weight, plan.divisor, plan.strength) for a linear
// error (-65535 to 65535), the division by whole = divisor x 256 (at most
// 48 x 256 < 2^14) a multiplication by m = share_reciprocal and a shift by
// s = 42. For the numerator n = |error| x weight x strength + whole / 2,
// below 65535 x 8 x 256 + 2^13 < 2^28: m x whole = 2^s + e with
// 0 <= e < whole, so n x m / 2^s = n / whole + n x e / (whole x 2^s), whose
// second term is below 1 / whole (n x e < 2^28 x 2^14 = 2^s) and so never
// reaches the next integer; n x m stays below 2^28 x (2^32 + 1) < 2^64.
inline int linear_share(int error, int weight,
                        const OptionDiffusionPlan& plan) {
  const int scaled = error * weight * plan.strength;
  const int rounded =
      (scaled >= 0 ? scaled : -scaled) + plan.divisor * kFullStrength / 2;
  const auto numerator = static_cast<uint64_t>(rounded);
  const auto share = static_cast<int>((numerator * plan.share_reciprocal) >>
                                      OptionDiffusionPlan::kReciprocalShift);
  return scaled >= 0 ? share : -share;
}

// A channel with its share of a linear error, clamped in linear light.
inline int linear_shared_channel(int channel, int error, int weight,
                                 const OptionDiffusionPlan& plan) {
  const int linear = kLinearOfByte[static_cast<unsigned>(channel)] +
                     linear_share(error, weight, plan);
  return byte_of_linear(std::clamp(linear, 0, kMostLinear));
}

template <bool kLinear>
int shared_channel(int channel, int error, const ActiveNeighbour& neighbour,
                   const OptionDiffusionPlan& plan) {
  if constexpr (kLinear) {
    return linear_shared_channel(channel, error, neighbour.weight, plan);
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

// The general routine, the reference the interior path is held to: the
// walk positions [first, end) of the row (in the row's direction), every
// neighbour's column tested.
template <bool kLinear, typename Quantise>
void diffuse_option_span(uint32_t* pixels, const PictureSize& size,
                         int32_t row, int32_t first, int32_t end,
                         const OptionDiffusionPlan& plan, Quantise& quantise) {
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
  int32_t x = reversed ? width - 1 - first : first;
  for (int32_t left = end - first; left > 0; --left, x += step) {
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

// Every kernel reaches at most two columns either way and two rows down, so
// a pixel at least kReach columns from both ends of a row with every
// neighbour's row in the picture needs no test of where its neighbours lie.
inline constexpr int32_t kReach = 2;

inline int32_t rows_reached(const OptionDiffusionPlan& plan) {
  int rows = 0;
  for (int k = 0; k < plan.neighbour_count; ++k) {
    rows = std::max(rows, plan.neighbours[static_cast<std::size_t>(k)].dy);
  }
  return rows;
}

// One neighbour's share of the three errors added to `target`, clamped.
inline uint32_t with_shares(uint32_t target, const int16_t* share,
                            int red_error, int green_error, int blue_error) {
  return with_channels(
      target, std::clamp(red_of(target) + share[red_error], 0, 255),
      std::clamp(green_of(target) + share[green_error], 0, 255),
      std::clamp(blue_of(target) + share[blue_error], 0, 255));
}

// One neighbour's share of a pixel's three errors, for the interior path:
// from its table of byte shares, or in linear light from its weight.
template <bool kLinear>
struct InteriorShare {
  const int16_t* shares;  // indexed by the byte error itself, -255 to 255

  InteriorShare(const OptionNeighbour& n, const OptionDiffusionPlan&)
      : shares(n.byte_shares + 255) {}

  uint32_t operator()(uint32_t target, int red_error, int green_error,
                      int blue_error) const {
    return with_shares(target, shares, red_error, green_error, blue_error);
  }
};

template <>
struct InteriorShare<true> {
  int weight;
  const OptionDiffusionPlan* plan;

  InteriorShare(const OptionNeighbour& n, const OptionDiffusionPlan& p)
      : weight(n.weight), plan(&p) {}

  uint32_t operator()(uint32_t target, int red_error, int green_error,
                      int blue_error) const {
    return with_channels(
        target,
        linear_shared_channel(red_of(target), red_error, weight, *plan),
        linear_shared_channel(green_of(target), green_error, weight, *plan),
        linear_shared_channel(blue_of(target), blue_error, weight, *plan));
  }
};

// True when the plan's first kAhead neighbours are the pixels 1 to kAhead
// ahead in the row and every other one lies in a row below, the order of
// every numbered kernel, which the interior path relies on.
template <int kCount, int kAhead>
bool plan_has_shape(const OptionDiffusionPlan& plan) {
  if (plan.neighbour_count != kCount) return false;
  for (int k = 0; k < kCount; ++k) {
    const OptionNeighbour& n = plan.neighbours[static_cast<std::size_t>(k)];
    if (k < kAhead ? (n.dy != 0 || n.dx != k + 1) : n.dy <= 0) return false;
  }
  return true;
}

// The interior of a row for a kernel of kCount neighbours whose first
// kAhead lie ahead in the row: the neighbours unrolled, their offsets and
// shares held for the row, no test of where they lie. The pixels ahead are
// carried in registers as their shares arrive (and stored too), so that a
// pixel's search never waits on the load of what the one before it stored;
// the shares reach every pixel in the order the general routine gives them.
// A pixel its quantiser leaves alone is diffused all the same, with errors
// of 0, whose shares are 0 and leave every neighbour as it was: one branch
// fewer, taken at random on a diffused picture, and the same bytes.
template <int kCount, int kAhead, bool kLinear, typename Quantise>
void diffuse_interior(uint32_t* pixels, const PictureSize& size, int32_t row,
                      int32_t first, int32_t end,
                      const OptionDiffusionPlan& plan, Quantise& quantise) {
  static_assert(kAhead == 1 || kAhead == 2);
  if (first >= end) return;
  const bool reversed = row_is_reversed(plan, row);
  const std::ptrdiff_t step = reversed ? -1 : 1;
  const int32_t width = size.width;
  std::array<std::ptrdiff_t, kCount> offsets;
  const auto shares = [&]<std::size_t... k>(std::index_sequence<k...>) {
    return std::array<InteriorShare<kLinear>, kCount>{
        InteriorShare<kLinear>(plan.neighbours[k], plan)...};
  }(std::make_index_sequence<kCount>{});
  for (int k = 0; k < kCount; ++k) {
    const OptionNeighbour& n = plan.neighbours[static_cast<std::size_t>(k)];
    offsets[static_cast<std::size_t>(k)] =
        std::ptrdiff_t{n.dy} * width + n.dx * step;
  }
  const int32_t row_index = row * width;
  int32_t x = reversed ? width - 1 - first : first;
  uint32_t* here = pixels + std::ptrdiff_t{row} * width + x;
  // The pixel at x and, for two ahead, the one after it, with every share
  // given so far; the pixel kAhead ahead has had none from this row yet.
  uint32_t current = here[0];
  uint32_t next = kAhead == 2 ? here[step] : 0;
  for (int32_t left = end - first; left > 0;
       --left, x += static_cast<int32_t>(step), here += step) {
    uint32_t farthest = here[kAhead * step];
    const uint32_t pixel = current;
    if (!is_transparent(pixel)) {
      const uint32_t quantised = quantise(pixel, row_index + x);
      *here = quantised;
      const int red_error =
          channel_error<kLinear>(red_of(pixel), red_of(quantised));
      const int green_error =
          channel_error<kLinear>(green_of(pixel), green_of(quantised));
      const int blue_error =
          channel_error<kLinear>(blue_of(pixel), blue_of(quantised));
      uint32_t& one_ahead = kAhead == 2 ? next : farthest;
      if (!is_transparent(one_ahead)) {
        one_ahead = shares[0](one_ahead, red_error, green_error, blue_error);
        here[step] = one_ahead;
      }
      if constexpr (kAhead == 2) {
        if (!is_transparent(farthest)) {
          farthest = shares[1](farthest, red_error, green_error, blue_error);
          here[2 * step] = farthest;
        }
      }
      [&]<std::size_t... k>(std::index_sequence<k...>) {
        (
            [&] {
              uint32_t* const there = here + offsets[kAhead + k];
              const uint32_t target = *there;
              if (is_transparent(target)) return;
              *there = shares[kAhead + k](target, red_error, green_error,
                                          blue_error);
            }(),
            ...);
      }(std::make_index_sequence<kCount - kAhead>{});
    }
    if constexpr (kAhead == 2) {
      current = next;
      next = farthest;
    } else {
      current = farthest;
    }
  }
}

// The interior path for the plan's kernel; false (nothing done) for a
// kernel of another shape.
template <bool kLinear, typename Quantise>
bool diffuse_interior_of(uint32_t* pixels, const PictureSize& size,
                         int32_t row, int32_t first, int32_t end,
                         const OptionDiffusionPlan& plan, Quantise& quantise) {
  bool done = false;
  auto take = [&]<int kCount, int kAhead>() {
    if (done || !plan_has_shape<kCount, kAhead>(plan)) return;
    diffuse_interior<kCount, kAhead, kLinear>(pixels, size, row, first, end,
                                              plan, quantise);
    done = true;
  };
  take.template operator()<3, 1>();
  take.template operator()<4, 1>();
  take.template operator()<6, 2>();
  take.template operator()<7, 2>();
  take.template operator()<10, 2>();
  take.template operator()<12, 2>();
  return done;
}

}  // namespace option_diffusion_detail

// Diffuses one row after the `done` pixels the walk has already handled in
// it (in the row's direction) through the general routine alone: the
// reference of the interior path.
template <typename Quantise>
void diffuse_option_row_generally(uint32_t* pixels, const PictureSize& size,
                                  int32_t row, int32_t done,
                                  const OptionDiffusionPlan& plan,
                                  Quantise& quantise) {
  assert(row >= 0 && row < size.height && done >= 0 && done < size.width);
  if (plan.linear_light) {
    option_diffusion_detail::diffuse_option_span<true>(
        pixels, size, row, done, size.width, plan, quantise);
  } else {
    option_diffusion_detail::diffuse_option_span<false>(
        pixels, size, row, done, size.width, plan, quantise);
  }
}

// The interior path of the scalar routines, for diffuse_option_row_through.
struct ScalarInterior {
  template <typename Quantise>
  bool operator()(uint32_t* pixels, const PictureSize& size, int32_t row,
                  int32_t first, int32_t end, const OptionDiffusionPlan& plan,
                  Quantise& quantise) const {
    return option_diffusion_detail::diffuse_interior_of<false>(
        pixels, size, row, first, end, plan, quantise);
  }
};

namespace option_diffusion_detail {

// The row after its `done` pixels in three spans: the general routine up to
// kReach columns from the start, interior_span (or the general routine
// where it returns false) up to kReach from the end, the general routine on.
template <bool kLinear, typename InteriorSpan, typename Quantise>
void diffuse_row_in_three(const InteriorSpan& interior_span, uint32_t* pixels,
                          const PictureSize& size, int32_t row, int32_t done,
                          const OptionDiffusionPlan& plan,
                          Quantise& quantise) {
  const int32_t width = size.width;
  const int32_t interior_first = std::min(std::max(done, kReach), width);
  const int32_t interior_end = std::max(interior_first, width - kReach);
  diffuse_option_span<kLinear>(pixels, size, row, done, interior_first, plan,
                               quantise);
  if (!interior_span(pixels, size, row, interior_first, interior_end, plan,
                     quantise)) {
    diffuse_option_span<kLinear>(pixels, size, row, interior_first,
                                 interior_end, plan, quantise);
  }
  diffuse_option_span<kLinear>(pixels, size, row, interior_end, width, plan,
                               quantise);
}

}  // namespace option_diffusion_detail

// Diffuses one row after the `done` pixels the walk has already handled in
// it (in the row's direction): quantise(pixel, index) gives the pixel's new
// value, alpha byte kept, and may note the index. A row whose neighbours'
// rows all lie in the picture takes, between the ends of the row, `interior`
// for byte errors and the scalar interior path for linear ones (or the
// general routine where they return false); the ends and the last rows take
// the general routine.
template <typename Interior, typename Quantise>
void diffuse_option_row_through(const Interior& interior, uint32_t* pixels,
                                const PictureSize& size, int32_t row,
                                int32_t done, const OptionDiffusionPlan& plan,
                                Quantise& quantise) {
  namespace detail = option_diffusion_detail;
  assert(row >= 0 && row < size.height && done >= 0 && done < size.width);
  if (row + detail::rows_reached(plan) >= size.height) {
    diffuse_option_row_generally(pixels, size, row, done, plan, quantise);
  } else if (plan.linear_light) {
    auto linear_interior = [](auto&&... arguments) {
      return detail::diffuse_interior_of<true>(arguments...);
    };
    detail::diffuse_row_in_three<true>(linear_interior, pixels, size, row,
                                       done, plan, quantise);
  } else {
    detail::diffuse_row_in_three<false>(interior, pixels, size, row, done,
                                        plan, quantise);
  }
}

}  // namespace kvo
