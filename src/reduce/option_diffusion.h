#pragma once

#include <algorithm>
#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>

#include "frame/argument_checks.h"
#include "frame/pixel_channels.h"
#include "reduce/diffusion_errors.h"
#include "reduce/diffusion_kernels.h"
#include "reduce/diffusion_share.h"
#include "reduce/linear_light.h"

namespace kvo {

// The diffusion of the two option exports (kvoDiffuseLevels and
// kvoDiffusePalette): any numbered kernel, serpentine rows, a strength and
// linear light, onto whatever a quantiser makes of each pixel. The error is
// carried exactly, in domain units (256ths of a byte, or 16-bit linear
// light), in the host's buffer (DiffusionErrors): a pixel's value is its
// own plus the error arrived for it, clamped once, when it is read; its
// error is that value less the one of what it became; its neighbours' shares
// are added to the buffer unclamped. The picture ahead of the walk is never
// written before its pixel's turn.

struct OptionNeighbour {
  int dx;
  int dy;
  int weight;
};

struct OptionDiffusionPlan {
  std::array<OptionNeighbour, kMostKernelNeighbours> neighbours;
  int neighbour_count;
  int divisor;
  int strength;
  bool serpentine;
  bool linear_light;
  int error_rows;  // 1 + the deepest dy
  // ceil(2^kReciprocalShift / (divisor x 256)), by which shares divide
  // (error_share).
  static constexpr int kReciprocalShift = 42;
  uint64_t share_reciprocal;
  // log2(divisor x 256) when that is a power of two (every divisor but 42
  // and 48), by which a twin may shift instead; -1 otherwise.
  int share_shift;
};

OptionDiffusionPlan make_option_plan(const DiffusionSettings& settings);

// A row runs right to left when the plan is serpentine and its index odd.
inline bool row_is_reversed(const OptionDiffusionPlan& plan, int32_t row) {
  return plan.serpentine && (row & 1) != 0;
}

// diffusion_share(error, weight, plan.divisor, plan.strength) for an error
// of -65535 to 65535, the division by whole = divisor x 256 (at most
// 48 x 256 < 2^14) a multiplication by m = share_reciprocal and a shift by
// s = 42. For the numerator n = |error| x weight x strength + whole / 2,
// below 65535 x 8 x 256 + 2^13 < 2^28: m x whole = 2^s + e with
// 0 <= e < whole, so n x m / 2^s = n / whole + n x e / (whole x 2^s), whose
// second term is below 1 / whole (n x e < 2^28 x 2^14 = 2^s) and so never
// reaches the next integer; n x m stays below 2^28 x (2^32 + 1) < 2^64.
// The sign is applied as (share ^ sign) - sign, sign 0 or -1, without a
// branch: the errors' signs follow the picture, not a pattern.
// scaled_share takes the product error x weight x strength formed
// beforehand, error_share forms it.
inline int scaled_share(int scaled, const OptionDiffusionPlan& plan) {
  const int sign = scaled >> 31;
  const int rounded = ((scaled ^ sign) - sign) + plan.divisor * kFullStrength / 2;
  const auto numerator = static_cast<uint64_t>(rounded);
  const auto share = static_cast<int>((numerator * plan.share_reciprocal) >>
                                      OptionDiffusionPlan::kReciprocalShift);
  return (share ^ sign) - sign;
}

// scaled_share for a plan whose share_shift is not -1, the whole
// W = 2^share_shift: the rounding away from zero is
// floor((x + W / 2 - [x < 0]) / W), one arithmetic shift, for the product x
// (ceil((x - W / 2) / W) = floor((x + W / 2 - 1) / W) below zero).
inline int shifted_share(int scaled, const OptionDiffusionPlan& plan) {
  assert(plan.share_shift >= 0);
  return (scaled + plan.divisor * kFullStrength / 2 + (scaled >> 31)) >>
         plan.share_shift;
}

inline int error_share(int error, int weight, const OptionDiffusionPlan& plan) {
  return scaled_share(error * weight * plan.strength, plan);
}

// The domain of a channel: D(byte) and its greatest value, and the byte a
// domain value is searched as. sRGB: 256 x byte, rounded back to nearest;
// linear light: the 16-bit table and its nearest inverse.
template <bool kLinear>
struct ChannelDomain {
  static constexpr int kMost = 255 * 256;
  static int of_byte(int byte) { return byte << 8; }
  static int byte_of(int value) { return (value + 128) >> 8; }
};

template <>
struct ChannelDomain<true> {
  static constexpr int kMost = kMostLinear;
  static int of_byte(int byte) {
    return kLinearOfByte[static_cast<unsigned>(byte)];
  }
  static int byte_of(int value) { return byte_of_linear(value); }
};

// The neighbours the pixels of a row send to, those in rows past the
// picture left out: where each one's lanes lie from the pixel's (the kernel
// mirrored as the row runs) and its weight.
struct RowNeighbours {
  std::array<std::ptrdiff_t, kMostKernelNeighbours> offsets;
  std::array<int, kMostKernelNeighbours> weights;
  int count;
};

inline RowNeighbours row_neighbours(const OptionDiffusionPlan& plan,
                                    const PictureSize& size,
                                    const DiffusionErrors& errors,
                                    int32_t row) {
  const int32_t step = row_is_reversed(plan, row) ? -1 : 1;
  RowNeighbours active{};
  const int32_t rows_below = size.height - 1 - row;
  for (int k = 0; k < plan.neighbour_count; ++k) {
    const OptionNeighbour& n = plan.neighbours[static_cast<std::size_t>(k)];
    if (n.dy > rows_below) continue;
    const auto at = static_cast<std::size_t>(active.count++);
    active.offsets[at] = errors.offset(row, n.dy, n.dx * step);
    active.weights[at] = n.weight;
  }
  return active;
}

// Diffuses one row after the `done` pixels the walk has already handled in
// it (in the row's direction), then clears the row's errors: quantise(pixel,
// index) gives the new value of a pixel (alpha byte kept) from the bytes its
// arrived error makes of it, and may note the index. The one routine of
// every kernel, option and quantiser: the reference of any faster path.
template <bool kLinear, typename Quantise>
void diffuse_option_span(uint32_t* pixels, const PictureSize& size,
                         int32_t row, int32_t done,
                         const OptionDiffusionPlan& plan,
                         const DiffusionErrors& errors, Quantise& quantise) {
  using Domain = ChannelDomain<kLinear>;
  const bool reversed = row_is_reversed(plan, row);
  const int32_t step = reversed ? -1 : 1;
  const int32_t width = size.width;
  const RowNeighbours neighbours = row_neighbours(plan, size, errors, row);

  uint32_t* const row_pixels = pixels + std::ptrdiff_t{row} * width;
  int32_t* const row_errors = errors.row(row);
  const int32_t row_index = row * width;
  int32_t x = reversed ? width - 1 - done : done;
  for (int32_t left = width - done; left > 0; --left, x += step) {
    const uint32_t pixel = row_pixels[x];
    if (is_transparent(pixel)) continue;
    int32_t* const arrived = row_errors + std::ptrdiff_t{x} * kErrorLanes;
    // Lanes in the pixel's byte order: blue, green, red.
    const int channels[3] = {blue_of(pixel), green_of(pixel), red_of(pixel)};
    int values[3];
    for (int c = 0; c < 3; ++c) {
      values[c] = std::clamp(Domain::of_byte(channels[c]) + arrived[c], 0,
                             Domain::kMost);
    }
    const uint32_t quantised = quantise(
        with_channels(pixel, Domain::byte_of(values[2]),
                      Domain::byte_of(values[1]), Domain::byte_of(values[0])),
        row_index + x);
    row_pixels[x] = quantised;
    const int reached[3] = {blue_of(quantised), green_of(quantised),
                            red_of(quantised)};
    int pixel_errors[3];
    for (int c = 0; c < 3; ++c) {
      pixel_errors[c] = values[c] - Domain::of_byte(reached[c]);
    }
    for (int k = 0; k < neighbours.count; ++k) {
      const auto at = static_cast<std::size_t>(k);
      int32_t* const to = arrived + neighbours.offsets[at];
      for (int c = 0; c < 3; ++c) {
        to[c] += error_share(pixel_errors[c], neighbours.weights[at], plan);
      }
    }
  }
  errors.clear_row(row);
}

// diffuse_option_span in sRGB or linear light, as the plan says.
template <typename Quantise>
void diffuse_option_row(uint32_t* pixels, const PictureSize& size,
                        int32_t row, int32_t done,
                        const OptionDiffusionPlan& plan,
                        const DiffusionErrors& errors, Quantise& quantise) {
  assert(row >= 0 && row < size.height && done >= 0 && done < size.width);
  if (plan.linear_light) {
    diffuse_option_span<true>(pixels, size, row, done, plan, errors, quantise);
  } else {
    diffuse_option_span<false>(pixels, size, row, done, plan, errors,
                               quantise);
  }
}

}  // namespace kvo
