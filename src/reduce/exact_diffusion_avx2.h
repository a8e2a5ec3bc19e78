#pragma once

// The AVX2 twin of the option diffusion's row (diffuse_option_span): the
// serial path in scalar registers a channel, the shares to the rows below
// formed and added as one 128-bit vector of int32_t a pixel, as its error
// buffer lays them out. Only files compiled for the twins include it; each
// function carries the twins' target attribute.
#include "frame/cpu_features.h"

#if KVO_HAVE_AVX2_KERNELS

#include <immintrin.h>

#include <algorithm>
#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>

#include "reduce/option_diffusion.h"

namespace kvo {
namespace exact_diffusion_avx2_detail {

// error_share of each lane's error for two neighbours at once, the low half
// of every vector for one and the high half for the other, of weight x
// strength `scaled_weights`: |error| x that + half, divided by divisor x
// 256, which is a shift for a power-of-two divisor (the count in `divide`'s
// low lane) and else the plan's reciprocal (below 2^32 for the divisors 42
// and 48, in each 64-bit lane) on the even and then the odd lanes, the
// error's sign put back.
template <bool kShift>
KVO_TARGET_AVX2 inline __m256i shares_of(__m256i errors, __m256i magnitudes,
                                         __m256i scaled_weights, __m256i half,
                                         __m256i divide) {
  const __m256i numerators =
      _mm256_add_epi32(_mm256_mullo_epi32(magnitudes, scaled_weights), half);
  __m256i quotients;
  if constexpr (kShift) {
    quotients = _mm256_srl_epi32(numerators, _mm256_castsi256_si128(divide));
  } else {
    constexpr int kShiftBits = OptionDiffusionPlan::kReciprocalShift;
    const __m256i even =
        _mm256_srli_epi64(_mm256_mul_epu32(numerators, divide), kShiftBits);
    const __m256i odd = _mm256_slli_epi64(
        _mm256_srli_epi64(
            _mm256_mul_epu32(_mm256_srli_epi64(numerators, 32), divide),
            kShiftBits),
        32);
    quotients = _mm256_or_si256(even, odd);
  }
  return _mm256_sign_epi32(quotients, errors);
}

// Adds a 128-bit vector of shares to a column's lanes.
KVO_TARGET_AVX2 inline void add_shares(int32_t* lanes, __m128i shares) {
  auto* const to = reinterpret_cast<__m128i*>(lanes);
  _mm_storeu_si128(to, _mm_add_epi32(_mm_loadu_si128(to), shares));
}

// error_share of a channel's error for a neighbour of weight x strength
// `scaled_weight`, as the serial path needs it.
template <bool kShift>
KVO_TARGET_AVX2 inline int row_share(int error, int scaled_weight,
                                     const OptionDiffusionPlan& plan) {
  if constexpr (kShift) {
    return shifted_share(error * scaled_weight, plan);
  } else {
    return scaled_share(error * scaled_weight, plan);
  }
}

// A row's neighbours apart: weight x strength of the next pixel (dx = +1)
// and the one after (dx = +2) in the row, whose shares the walk carries in
// registers, and the neighbours in the rows below, whose shares go to the
// buffer (their weights times the strength too).
struct SplitNeighbours {
  int next_weight;
  int after_weight;
  RowNeighbours below;
};

KVO_TARGET_AVX2 inline SplitNeighbours split_neighbours(
    const OptionDiffusionPlan& plan, const PictureSize& size,
    const DiffusionErrors& errors, int32_t row) {
  SplitNeighbours split{};
  const RowNeighbours all = row_neighbours(plan, size, errors, row);
  // row_neighbours keeps the kernel's order, and each kernel lists its
  // neighbours of its own row first.
  int k = 0;
  for (; k < plan.neighbour_count; ++k) {
    const OptionNeighbour& n = plan.neighbours[static_cast<std::size_t>(k)];
    if (n.dy != 0) break;
    (n.dx == 1 ? split.next_weight : split.after_weight) =
        n.weight * plan.strength;
  }
  for (int at = k; at < all.count; ++at) {
    const auto from = static_cast<std::size_t>(at);
    const auto to = static_cast<std::size_t>(split.below.count++);
    split.below.offsets[to] = all.offsets[from];
    split.below.weights[to] = all.weights[from] * plan.strength;
  }
  return split;
}

// A quantiser that offers level_in_domain(channel, byte), the channel's new
// byte b and D(b) as D(b) | b << 16, is asked a channel at a time; any
// other for the pixel.
template <typename Quantise>
concept ByChannel = requires(const Quantise& quantise) {
  { quantise.level_in_domain(std::size_t{0}, 0) } -> std::same_as<uint32_t>;
};

// The serial path of a row runs from a pixel's values through its search to
// the share its error hands the next pixel. Each channel works it in scalar
// registers of its own, the three side by side, with the shares of the own
// row carried in registers rather than the buffer (a store and a load less
// on the path); the pixel's errors then become one vector whose shares to
// the rows below are added a neighbour at a time, off the path. The sums a
// pixel reads are the reference's, added in another order. kAfter: the
// kernel has a (+2, 0) neighbour.
template <bool kLinear, bool kShift, bool kAfter, typename Quantise>
KVO_TARGET_AVX2 void diffuse_row_avx2(uint32_t* pixels,
                                      const PictureSize& size, int32_t row,
                                      int32_t done,
                                      const OptionDiffusionPlan& plan,
                                      const DiffusionErrors& errors,
                                      Quantise& quantise) {
  using Domain = ChannelDomain<kLinear>;
  const bool reversed = row_is_reversed(plan, row);
  const int32_t step = reversed ? -1 : 1;
  const int32_t width = size.width;
  const SplitNeighbours split = split_neighbours(plan, size, errors, row);
  const RowNeighbours& below = split.below;
  const OptionDiffusionPlan local_plan = plan;
  const __m256i half = _mm256_set1_epi32(plan.divisor * kFullStrength / 2);
  const __m256i divide = _mm256_set1_epi64x(
      kShift ? plan.share_shift : static_cast<int64_t>(plan.share_reciprocal));
  // The neighbours below in pairs, the weights of each pair one vector; an
  // odd one out is paired with itself at weight 0, whose shares add nothing.
  std::array<std::ptrdiff_t, kMostKernelNeighbours> offsets = below.offsets;
  struct PairWeights {
    __m256i lanes;
  };
  std::array<PairWeights, kMostKernelNeighbours / 2> pair_weights{};
  const int pairs = (below.count + 1) / 2;
  for (int pair = 0; pair < pairs; ++pair) {
    const auto first = 2 * static_cast<std::size_t>(pair);
    const bool alone = 2 * pair + 1 == below.count;
    if (alone) offsets[first + 1] = offsets[first];
    pair_weights[static_cast<std::size_t>(pair)].lanes = _mm256_setr_epi32(
        below.weights[first], below.weights[first], below.weights[first], 0,
        alone ? 0 : below.weights[first + 1],
        alone ? 0 : below.weights[first + 1],
        alone ? 0 : below.weights[first + 1], 0);
  }

  uint32_t* const row_pixels = pixels + std::ptrdiff_t{row} * width;
  int32_t* const row_errors = errors.row(row);
  const int32_t row_index = row * width;
  // The own row's shares arrived for this pixel and for the next one.
  std::array<int, 3> here{};
  std::array<int, 3> ahead{};
  int32_t x = reversed ? width - 1 - done : done;
  for (int32_t left = width - done; left > 0; --left, x += step) {
    const uint32_t pixel = row_pixels[x];
    if (is_transparent(pixel)) {
      here = ahead;
      ahead = {};
      continue;
    }
    int32_t* const arrived = row_errors + std::ptrdiff_t{x} * kErrorLanes;
    const std::array<int, 3> channels = {blue_of(pixel), green_of(pixel),
                                         red_of(pixel)};
    std::array<int, 3> values{};
    for (std::size_t c = 0; c < 3; ++c) {
      values[c] = std::clamp(
          Domain::of_byte(channels[c]) + arrived[c] + here[c], 0,
          Domain::kMost);
    }
    std::array<int, 3> pixel_errors{};
    if constexpr (ByChannel<Quantise>) {
      std::array<uint32_t, 3> reached{};
      for (std::size_t c = 0; c < 3; ++c) {
        reached[c] = quantise.level_in_domain(c, Domain::byte_of(values[c]));
        pixel_errors[c] = values[c] - static_cast<int>(reached[c] & 0xFFFFu);
      }
      row_pixels[x] = with_channels(pixel, static_cast<int>(reached[2] >> 16),
                                    static_cast<int>(reached[1] >> 16),
                                    static_cast<int>(reached[0] >> 16));
    } else {
      const uint32_t quantised = quantise(
          with_channels(pixel, Domain::byte_of(values[2]),
                        Domain::byte_of(values[1]), Domain::byte_of(values[0])),
          row_index + x);
      row_pixels[x] = quantised;
      const std::array<int, 3> reached = {
          blue_of(quantised), green_of(quantised), red_of(quantised)};
      for (std::size_t c = 0; c < 3; ++c) {
        pixel_errors[c] = values[c] - Domain::of_byte(reached[c]);
      }
    }
    for (std::size_t c = 0; c < 3; ++c) {
      here[c] = ahead[c] + row_share<kShift>(pixel_errors[c], split.next_weight,
                                             local_plan);
      if constexpr (kAfter) {
        ahead[c] = row_share<kShift>(pixel_errors[c], split.after_weight,
                                     local_plan);
      }
    }
    const __m256i error_lanes = _mm256_broadcastsi128_si256(_mm_setr_epi32(
        pixel_errors[0], pixel_errors[1], pixel_errors[2], 0));
    const __m256i magnitudes = _mm256_abs_epi32(error_lanes);
    for (int pair = 0; pair < pairs; ++pair) {
      const auto first = 2 * static_cast<std::size_t>(pair);
      const __m256i shares =
          shares_of<kShift>(error_lanes, magnitudes,
                            pair_weights[static_cast<std::size_t>(pair)].lanes,
                            half, divide);
      add_shares(arrived + offsets[first], _mm256_castsi256_si128(shares));
      add_shares(arrived + offsets[first + 1],
                 _mm256_extracti128_si256(shares, 1));
    }
  }
  errors.clear_row(row);
}

// Calls run.template go<kLinear, kShift, kAfter>() with the plan's domain,
// division and own-row reach.
template <typename Run>
KVO_TARGET_AVX2 void with_row_shape(const OptionDiffusionPlan& plan,
                                    Run& run) {
  bool after = false;
  for (int k = 0; k < plan.neighbour_count; ++k) {
    const OptionNeighbour& n = plan.neighbours[static_cast<std::size_t>(k)];
    after = after || (n.dy == 0 && n.dx == 2);
  }
  const bool shift = plan.share_shift >= 0;
  const int shape = (plan.linear_light ? 4 : 0) | (shift ? 2 : 0) |
                    (after ? 1 : 0);
  switch (shape) {
    case 0: run.template go<false, false, false>(); break;
    case 1: run.template go<false, false, true>(); break;
    case 2: run.template go<false, true, false>(); break;
    case 3: run.template go<false, true, true>(); break;
    case 4: run.template go<true, false, false>(); break;
    case 5: run.template go<true, false, true>(); break;
    case 6: run.template go<true, true, false>(); break;
    default: run.template go<true, true, true>(); break;
  }
}

template <typename Quantise>
struct RowRun {
  uint32_t* pixels;
  const PictureSize& size;
  int32_t row;
  int32_t done;
  const OptionDiffusionPlan& plan;
  const DiffusionErrors& errors;
  Quantise& quantise;

  template <bool kLinear, bool kShift, bool kAfter>
  KVO_TARGET_AVX2 void go() {
    diffuse_row_avx2<kLinear, kShift, kAfter>(pixels, size, row, done, plan,
                                              errors, quantise);
  }
};

}  // namespace exact_diffusion_avx2_detail

// diffuse_option_row through the AVX2 twin, byte for byte.
template <typename Quantise>
KVO_TARGET_AVX2 void diffuse_option_row_avx2(uint32_t* pixels,
                                             const PictureSize& size,
                                             int32_t row, int32_t done,
                                             const OptionDiffusionPlan& plan,
                                             const DiffusionErrors& errors,
                                             Quantise& quantise) {
  namespace detail = exact_diffusion_avx2_detail;
  detail::RowRun<Quantise> run{pixels, size, row,     done,
                               plan,   errors, quantise};
  detail::with_row_shape(plan, run);
}

}  // namespace kvo

#endif
