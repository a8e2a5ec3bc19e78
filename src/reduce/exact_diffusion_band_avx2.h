#pragma once

// The AVX2 twin of the option diffusion with a band of rows in flight
// (ExactBandRows): a step works one pixel of each of the band's eight rows,
// a row a lane of a vector of int32_t, blue, green and red each a vector.
// Only files compiled for the twins include it; each function carries the
// twins' target attribute.
#include "frame/cpu_features.h"

#if KVO_HAVE_AVX2_KERNELS

#include <immintrin.h>

#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>

#include "frame/slice_walk.h"
#include "reduce/exact_band_rows.h"
#include "reduce/exact_diffusion_avx2.h"
#include "reduce/linear_light.h"

namespace kvo {

// A vector of eight lanes, as an element of std::array, and blue, green and
// red each one.
struct LaneVector {
  __m256i lanes;
};
using ChannelLanes = std::array<LaneVector, 3>;

// The domain of a channel on eight lanes: D(byte) and the byte a value is
// searched as (ChannelDomain), linear light from the band's 32-bit tables.
template <bool kLinear>
struct LaneDomain {
  explicit LaneDomain(const ExactBandRows&) {}
  KVO_TARGET_AVX2 __m256i of_bytes(__m256i bytes) const {
    return _mm256_slli_epi32(bytes, 8);
  }
  KVO_TARGET_AVX2 __m256i bytes_of(__m256i values) const {
    return _mm256_srli_epi32(_mm256_add_epi32(values, _mm256_set1_epi32(128)),
                             8);
  }
};

template <>
struct LaneDomain<true> {
  explicit LaneDomain(const ExactBandRows& band)
      : linear_of_byte(band.linear_of_byte()), byte_runs(band.byte_runs()) {}
  KVO_TARGET_AVX2 __m256i of_bytes(__m256i bytes) const {
    return _mm256_i32gather_epi32(linear_of_byte, bytes, 4);
  }
  // byte_of_linear, from one gather of the run's word.
  KVO_TARGET_AVX2 __m256i bytes_of(__m256i values) const {
    const __m256i runs = _mm256_i32gather_epi32(
        byte_runs,
        _mm256_srli_epi32(values, linear_light_detail::kRunShift), 4);
    const __m256i bytes = _mm256_and_si256(runs, _mm256_set1_epi32(0xFF));
    const __m256i above = _mm256_cmpgt_epi32(_mm256_add_epi32(values, values),
                                             _mm256_srli_epi32(runs, 8));
    return _mm256_sub_epi32(bytes, above);
  }

  const int32_t* linear_of_byte;
  const int32_t* byte_runs;
};

namespace exact_band_avx2_detail {

// The band's neighbours below: the step and lanes each one's shares go
// ahead by, and its weight x strength.
struct BandNeighbours {
  struct Lanes {
    __m256i from;  // the lane each lane takes its share from
    __m256i kept;  // all ones in the lanes that take one
  };
  int count;
  std::array<std::ptrdiff_t, kMostKernelNeighbours> step_offsets;
  std::array<Lanes, kMostKernelNeighbours> lanes;
  std::array<int, kMostKernelNeighbours> weights;  // weight x strength
  int next_weight;
  int after_weight;
};

KVO_TARGET_AVX2 inline BandNeighbours band_neighbours(
    const OptionDiffusionPlan& plan, int32_t lag) {
  BandNeighbours band{};
  for (int k = 0; k < plan.neighbour_count; ++k) {
    const OptionNeighbour& n = plan.neighbours[static_cast<std::size_t>(k)];
    const int scaled = n.weight * plan.strength;
    if (n.dy == 0) {
      (n.dx == 1 ? band.next_weight : band.after_weight) = scaled;
      continue;
    }
    const auto at = static_cast<std::size_t>(band.count++);
    band.step_offsets[at] =
        (std::ptrdiff_t{n.dx} + std::ptrdiff_t{n.dy} * lag) *
        ExactBandRows::kStepErrorValues;
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i from = _mm256_sub_epi32(lane, _mm256_set1_epi32(n.dy));
    band.lanes[at] = {from, _mm256_cmpgt_epi32(from, _mm256_set1_epi32(-1))};
    band.weights[at] = scaled;
  }
  return band;
}

// What a kernel's table fixes of a band's step: how many neighbours below
// it has, the distinct weights among them (so that a share is formed once a
// weight) and which one each takes, whether a share divides by a shift and
// whether the own row's share reaches two pixels on.
template <const DiffusionKernel& kKernel>
struct BandKernel {
  struct Below {
    int count = 0;
    int weight_count = 0;
    // Of each neighbour below, its weight's place among the distinct ones;
    // of each of those, the first neighbour below with it.
    std::array<int, kMostKernelNeighbours> weight_of{};
    std::array<int, kMostKernelNeighbours> first_of_weight{};
  };

  static constexpr Below below() {
    Below b;
    std::array<int, kMostKernelNeighbours> weights{};
    for (const DiffusionNeighbour& n : kKernel.neighbours) {
      if (n.dy == 0) continue;
      int w = 0;
      while (w < b.weight_count &&
             weights[static_cast<std::size_t>(w)] != n.weight) {
        ++w;
      }
      const auto at = static_cast<std::size_t>(b.count++);
      if (w == b.weight_count) {
        weights[static_cast<std::size_t>(w)] = n.weight;
        b.first_of_weight[static_cast<std::size_t>(b.weight_count++)] =
            static_cast<int>(at);
      }
      b.weight_of[at] = w;
    }
    return b;
  }

  static constexpr bool after() {
    for (const DiffusionNeighbour& n : kKernel.neighbours) {
      if (n.dy == 0 && n.dx == 2) return true;
    }
    return false;
  }

  static constexpr Below kBelow = below();
  static constexpr bool kShift =
      ((kKernel.divisor * kFullStrength) & (kKernel.divisor * kFullStrength - 1)) == 0;
  static constexpr bool kAfter = after();
};

// error_share of eight lanes' errors for one weight x strength.
template <bool kShift>
KVO_TARGET_AVX2 inline __m256i lane_shares(__m256i errors, __m256i magnitudes,
                                           int scaled_weight, __m256i half,
                                           __m256i divide) {
  return exact_diffusion_avx2_detail::shares_of<kShift>(
      errors, magnitudes, _mm256_set1_epi32(scaled_weight), half, divide);
}

// An 8 x 8 block of 32-bit values turned: value j of vector k becomes
// value k of vector j.
using LaneBlock = std::array<LaneVector, ExactBandRows::kLanes>;

KVO_TARGET_AVX2 inline LaneBlock turned(const LaneBlock& block) {
  LaneBlock pairs;
  for (std::size_t k = 0; k < 8; k += 2) {
    pairs[k].lanes = _mm256_unpacklo_epi32(block[k].lanes, block[k + 1].lanes);
    pairs[k + 1].lanes =
        _mm256_unpackhi_epi32(block[k].lanes, block[k + 1].lanes);
  }
  LaneBlock quads;
  for (std::size_t k = 0; k < 8; k += 4) {
    quads[k].lanes = _mm256_unpacklo_epi64(pairs[k].lanes, pairs[k + 2].lanes);
    quads[k + 1].lanes =
        _mm256_unpackhi_epi64(pairs[k].lanes, pairs[k + 2].lanes);
    quads[k + 2].lanes =
        _mm256_unpacklo_epi64(pairs[k + 1].lanes, pairs[k + 3].lanes);
    quads[k + 3].lanes =
        _mm256_unpackhi_epi64(pairs[k + 1].lanes, pairs[k + 3].lanes);
  }
  LaneBlock result;
  for (std::size_t j = 0; j < 4; ++j) {
    result[j].lanes =
        _mm256_permute2x128_si256(quads[j].lanes, quads[j + 4].lanes, 0x20);
    result[j + 4].lanes =
        _mm256_permute2x128_si256(quads[j].lanes, quads[j + 4].lanes, 0x31);
  }
  return result;
}

// An 8 x 8 block of bytes turned, two rows of eight a vector (rows 2k and
// 2k + 1 in pairs[k], low half first): byte j of row k becomes byte k of
// row j.
struct BytePairs {
  __m128i rows;
};
using ByteBlock = std::array<BytePairs, ExactBandRows::kLanes / 2>;

KVO_TARGET_AVX2 inline ByteBlock turned_bytes(const ByteBlock& block) {
  ByteBlock bytes;
  for (std::size_t k = 0; k < bytes.size(); ++k) {
    bytes[k].rows = _mm_unpacklo_epi8(block[k].rows,
                                      _mm_srli_si128(block[k].rows, 8));
  }
  const ByteBlock words = {{{_mm_unpacklo_epi16(bytes[0].rows, bytes[1].rows)},
                            {_mm_unpackhi_epi16(bytes[0].rows, bytes[1].rows)},
                            {_mm_unpacklo_epi16(bytes[2].rows, bytes[3].rows)},
                            {_mm_unpackhi_epi16(bytes[2].rows, bytes[3].rows)}}};
  return {{{_mm_unpacklo_epi32(words[0].rows, words[2].rows)},
           {_mm_unpackhi_epi32(words[0].rows, words[2].rows)},
           {_mm_unpacklo_epi32(words[1].rows, words[3].rows)},
           {_mm_unpackhi_epi32(words[1].rows, words[3].rows)}}};
}

// The band's pixels, and its indices when `indices` is not null, between
// the picture and its steps, eight steps at a time: the 8 x 8 block of a
// row's eight pixels (indices) a lane turned into eight steps, or back.
// Into the band, the lanes without a pixel are 0 (transparent); out of it,
// only the picture's columns are written.
template <bool kIntoBand>
KVO_TARGET_AVX2 void move_band_steps_avx2(const ExactBandRows& band,
                                          uint32_t* pixels, uint8_t* indices,
                                          int32_t first_row, int32_t width) {
  constexpr int kLanes = ExactBandRows::kLanes;
  const int32_t lag = band.lag();
  const int rows = band.rows();
  const int32_t last_step = width - 1 + (rows - 1) * lag;
  for (int32_t first = 0; first <= last_step; first += kLanes) {
    auto* const steps = reinterpret_cast<__m256i*>(
        band.step_pixels() + static_cast<std::size_t>(first) * kLanes);
    auto* const index_steps = reinterpret_cast<__m128i*>(
        indices == nullptr
            ? nullptr
            : band.step_indices() + static_cast<std::size_t>(first) * kLanes);
    LaneBlock block;
    ByteBlock index_block;
    if constexpr (!kIntoBand) {
      for (std::size_t k = 0; k < kLanes; ++k) {
        block[k].lanes = _mm256_loadu_si256(steps + k);
      }
      block = turned(block);
      if (indices != nullptr) {
        for (std::size_t k = 0; k < kLanes / 2; ++k) {
          index_block[k].rows = _mm_loadu_si128(index_steps + k);
        }
        index_block = turned_bytes(index_block);
      }
    }
    for (int lane = 0; lane < kLanes; ++lane) {
      const auto at = static_cast<std::size_t>(lane);
      const int32_t x = first - lane * lag;
      const std::ptrdiff_t row_start = std::ptrdiff_t{first_row + lane} * width;
      uint32_t* const row = pixels + row_start;
      uint8_t* const index_row = indices == nullptr ? nullptr : indices + row_start;
      const bool whole = lane < rows && x >= 0 && x + kLanes <= width;
      __m128i& index_pair = index_block[at / 2].rows;
      if constexpr (kIntoBand) {
        __m128i lane_bytes;
        if (whole) {
          block[at].lanes =
              _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + x));
          lane_bytes = indices == nullptr
                           ? _mm_setzero_si128()
                           : _mm_loadl_epi64(
                                 reinterpret_cast<const __m128i*>(index_row + x));
        } else {
          alignas(32) std::array<uint32_t, kLanes> lane_pixels{};
          alignas(16) std::array<uint8_t, 2 * kLanes> lane_indices{};
          for (int k = 0; k < kLanes && lane < rows; ++k) {
            if (x + k >= 0 && x + k < width) {
              lane_pixels[static_cast<std::size_t>(k)] = row[x + k];
              if (indices != nullptr) {
                lane_indices[static_cast<std::size_t>(k)] = index_row[x + k];
              }
            }
          }
          block[at].lanes = _mm256_load_si256(
              reinterpret_cast<const __m256i*>(lane_pixels.data()));
          lane_bytes = _mm_load_si128(
              reinterpret_cast<const __m128i*>(lane_indices.data()));
        }
        if (indices != nullptr) {
          index_pair = lane % 2 == 0
                           ? lane_bytes
                           : _mm_unpacklo_epi64(index_pair, lane_bytes);
        }
      } else {
        if (lane >= rows) break;
        const __m128i lane_bytes =
            indices == nullptr ? _mm_setzero_si128()
            : lane % 2 == 0    ? index_pair
                               : _mm_srli_si128(index_pair, 8);
        if (whole) {
          _mm256_storeu_si256(reinterpret_cast<__m256i*>(row + x),
                              block[at].lanes);
          if (indices != nullptr) {
            _mm_storel_epi64(reinterpret_cast<__m128i*>(index_row + x),
                             lane_bytes);
          }
          continue;
        }
        alignas(32) std::array<uint32_t, kLanes> lane_pixels;
        alignas(16) std::array<uint8_t, kLanes> lane_indices;
        _mm256_store_si256(reinterpret_cast<__m256i*>(lane_pixels.data()),
                           block[at].lanes);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(lane_indices.data()),
                         lane_bytes);
        for (int k = 0; k < kLanes; ++k) {
          if (x + k >= 0 && x + k < width) {
            row[x + k] = lane_pixels[static_cast<std::size_t>(k)];
            if (indices != nullptr) {
              index_row[x + k] = lane_indices[static_cast<std::size_t>(k)];
            }
          }
        }
      }
    }
    if constexpr (kIntoBand) {
      block = turned(block);
      for (std::size_t k = 0; k < kLanes; ++k) {
        _mm256_storeu_si256(steps + k, block[k].lanes);
      }
      if (indices != nullptr) {
        index_block = turned_bytes(index_block);
        for (std::size_t k = 0; k < kLanes / 2; ++k) {
          _mm_storeu_si128(index_steps + k, index_block[k].rows);
        }
      }
    }
  }
}

template <bool kLinear, const DiffusionKernel& kKernel, typename LaneQuantise,
          typename Quantise>
KVO_TARGET_AVX2 void diffuse_band_avx2(uint32_t* pixels,
                                       const PictureSize& size,
                                       int32_t first_row,
                                       const OptionDiffusionPlan& plan,
                                       const DiffusionErrors& errors,
                                       const ExactBandRows& band,
                                       uint8_t* indices,
                                       LaneQuantise& lane_quantise,
                                       Quantise& quantise, RowEnd row_end) {
  using Kernel = BandKernel<kKernel>;
  constexpr bool kShift = Kernel::kShift;
  constexpr bool kAfter = Kernel::kAfter;
  constexpr typename Kernel::Below kBelow = Kernel::kBelow;
  const LaneDomain<kLinear> domain(band);
  constexpr std::ptrdiff_t kStep = ExactBandRows::kStepErrorValues;
  constexpr int kLanes = ExactBandRows::kLanes;
  const int32_t width = size.width;
  const int32_t lag = band.lag();
  const int rows = band.rows();
  band.begin(first_row, errors);
  move_band_steps_avx2<true>(band, pixels, indices, first_row, width);
  const BandNeighbours below = band_neighbours(plan, lag);
  const __m256i half = _mm256_set1_epi32(plan.divisor * kFullStrength / 2);
  const __m256i divide = _mm256_set1_epi64x(
      kShift ? plan.share_shift : static_cast<int64_t>(plan.share_reciprocal));
  const __m256i most = _mm256_set1_epi32(ChannelDomain<kLinear>::kMost);
  const __m256i zero = _mm256_setzero_si256();
  const __m256i byte_mask = _mm256_set1_epi32(0xFF);
  const __m256i alpha_mask = _mm256_set1_epi32(static_cast<int>(kAlphaMask));

  uint32_t* const step_pixels = band.step_pixels();
  uint8_t* const step_indices = band.step_indices();
  int32_t* const step_errors = band.step_errors() + kErrorMargin * kStep;
  ChannelLanes here = {{{zero}, {zero}, {zero}}};
  ChannelLanes ahead = {{{zero}, {zero}, {zero}}};
  const int32_t last_step = width - 1 + (rows - 1) * lag;
  int finished = 0;
  for (int32_t step = 0; step <= last_step; ++step) {
    auto* const pixel_lanes =
        reinterpret_cast<__m256i*>(step_pixels + std::ptrdiff_t{step} * kLanes);
    const __m256i pixel = _mm256_loadu_si256(pixel_lanes);
    const __m256i opaque = _mm256_xor_si256(
        _mm256_cmpeq_epi32(_mm256_and_si256(pixel, alpha_mask), zero),
        _mm256_set1_epi32(-1));
    int32_t* const arrived = step_errors + std::ptrdiff_t{step} * kStep;
    // Left uninitialised, as below: every channel is set before it is read
    // (zeroing them costs the step a string store).
    ChannelLanes values;
    ChannelLanes bytes;
    for (std::size_t c = 0; c < 3; ++c) {
      const __m256i channel = _mm256_and_si256(
          _mm256_srli_epi32(pixel, static_cast<int>(8 * c)), byte_mask);
      const __m256i sum = _mm256_add_epi32(
          _mm256_add_epi32(domain.of_bytes(channel),
                           _mm256_loadu_si256(reinterpret_cast<const __m256i*>(
                               arrived + c * kLanes))),
          here[c].lanes);
      values[c].lanes = _mm256_min_epi32(_mm256_max_epi32(sum, zero), most);
      bytes[c].lanes = domain.bytes_of(values[c].lanes);
    }
    ChannelLanes reached;
    uint8_t* const index_lanes =
        step_indices == nullptr ? nullptr
                                : step_indices + std::ptrdiff_t{step} * kLanes;
    const __m256i colour =
        lane_quantise.quantise(bytes, opaque, domain, index_lanes, reached);
    _mm256_storeu_si256(
        pixel_lanes,
        _mm256_blendv_epi8(
            pixel, _mm256_or_si256(_mm256_and_si256(pixel, alpha_mask), colour),
            opaque));
    for (std::size_t c = 0; c < 3; ++c) {
      const __m256i error =
          _mm256_and_si256(_mm256_sub_epi32(values[c].lanes, reached[c].lanes), opaque);
      const __m256i magnitude = _mm256_abs_epi32(error);
      here[c].lanes = _mm256_add_epi32(
          ahead[c].lanes, lane_shares<kShift>(error, magnitude, below.next_weight,
                                        half, divide));
      if constexpr (kAfter) {
        ahead[c].lanes = lane_shares<kShift>(error, magnitude, below.after_weight,
                                       half, divide);
      }
      // Left uninitialised: only the band's weights are set and read.
      std::array<LaneVector, kMostKernelNeighbours> by_weight;
      for (int w = 0; w < kBelow.weight_count; ++w) {
        const auto first = static_cast<std::size_t>(
            kBelow.first_of_weight[static_cast<std::size_t>(w)]);
        by_weight[static_cast<std::size_t>(w)].lanes = lane_shares<kShift>(
            error, magnitude, below.weights[first], half, divide);
      }
      for (int k = 0; k < kBelow.count; ++k) {
        const auto at = static_cast<std::size_t>(k);
        const BandNeighbours::Lanes& lanes = below.lanes[at];
        const __m256i moved = _mm256_and_si256(
            _mm256_permutevar8x32_epi32(
                by_weight[static_cast<std::size_t>(kBelow.weight_of[at])].lanes,
                lanes.from),
            lanes.kept);
        auto* const to = reinterpret_cast<__m256i*>(
            arrived + below.step_offsets[at] + c * kLanes);
        _mm256_storeu_si256(to, _mm256_add_epi32(_mm256_loadu_si256(to), moved));
      }
    }
    if (step - (width - 1) != finished * lag) continue;
    ++finished;
    if (row_end() && finished < rows) {
      // The walk stops inside the band, whose picture and buffer are as
      // they were: the finished rows again one by one.
      for (int32_t row = first_row; row < first_row + finished; ++row) {
        exact_diffusion_avx2_detail::diffuse_row_avx2<kLinear, kShift, kAfter>(
            pixels, size, row, 0, plan, errors, quantise);
      }
      return;
    }
  }
  move_band_steps_avx2<false>(band, pixels, indices, first_row, width);
  band.finish(first_row, errors);
}

template <typename LaneQuantise, typename Quantise>
struct BandRun {
  uint32_t* pixels;
  const PictureSize& size;
  int32_t first_row;
  const OptionDiffusionPlan& plan;
  const DiffusionErrors& errors;
  const ExactBandRows& band;
  uint8_t* indices;
  LaneQuantise& lane_quantise;
  Quantise& quantise;
  RowEnd row_end;

  template <bool kLinear, const DiffusionKernel& kKernel>
  KVO_TARGET_AVX2 void go() {
    diffuse_band_avx2<kLinear, kKernel>(pixels, size, first_row, plan, errors,
                                        band, indices, lane_quantise, quantise,
                                        row_end);
  }
};

// True when the plan is that of `kernel`.
inline bool plan_of_kernel(const OptionDiffusionPlan& plan,
                           const DiffusionKernel& kernel) {
  if (plan.divisor != kernel.divisor ||
      plan.neighbour_count != static_cast<int>(kernel.neighbours.size())) {
    return false;
  }
  for (std::size_t k = 0; k < kernel.neighbours.size(); ++k) {
    const OptionNeighbour& n = plan.neighbours[k];
    const DiffusionNeighbour& m = kernel.neighbours[k];
    if (n.dx != m.dx || n.dy != m.dy || n.weight != m.weight) return false;
  }
  return true;
}

// Calls run.template go<kLinear, kKernel>() with the plan's kernel.
template <bool kLinear, typename Run>
KVO_TARGET_AVX2 void with_band_kernel(const OptionDiffusionPlan& plan,
                                      Run& run) {
  if (plan_of_kernel(plan, kFloydSteinberg)) {
    run.template go<kLinear, kFloydSteinberg>();
  } else if (plan_of_kernel(plan, kBurkes)) {
    run.template go<kLinear, kBurkes>();
  } else if (plan_of_kernel(plan, kSierraTwoRow)) {
    run.template go<kLinear, kSierraTwoRow>();
  } else if (plan_of_kernel(plan, kAtkinson)) {
    run.template go<kLinear, kAtkinson>();
  } else if (plan_of_kernel(plan, kJarvisJudiceNinke)) {
    run.template go<kLinear, kJarvisJudiceNinke>();
  } else if (plan_of_kernel(plan, kStucki)) {
    run.template go<kLinear, kStucki>();
  } else if (plan_of_kernel(plan, kSierraThreeRow)) {
    run.template go<kLinear, kSierraThreeRow>();
  } else if (plan_of_kernel(plan, kSierraLite)) {
    run.template go<kLinear, kSierraLite>();
  } else {
    assert(plan_of_kernel(plan, kFalseFloydSteinberg));
    run.template go<kLinear, kFalseFloydSteinberg>();
  }
}

}  // namespace exact_band_avx2_detail

// The band of ExactBandRows from first_row (band.fits(first_row), from its
// first column), calling row_end() after each row it finishes, in row order:
// the picture, the index plane (may be null) and the host's buffer as
// diffuse_option_row_avx2 row by row leaves them after the last row
// row_end() was called for. lane_quantise.quantise(bytes, opaque, domain,
// step_indices, reached) takes the bytes of eight pixels' values (blue,
// green, red) and gives their new colour bytes, D of each in `reached`,
// and, when it has an index plane, each opaque lane's index in
// step_indices; quantise is the row twin's, for rows redone one by one.
template <typename LaneQuantise, typename Quantise>
KVO_TARGET_AVX2 void diffuse_option_band_avx2(
    uint32_t* pixels, const PictureSize& size, int32_t first_row,
    const OptionDiffusionPlan& plan, const DiffusionErrors& errors,
    const ExactBandRows& band, uint8_t* indices, LaneQuantise& lane_quantise,
    Quantise& quantise, RowEnd row_end) {
  namespace detail = exact_band_avx2_detail;
  detail::BandRun<LaneQuantise, Quantise> run{
      pixels,  size,          first_row, plan,   errors, band,
      indices, lane_quantise, quantise,  row_end};
  if (plan.linear_light) {
    detail::with_band_kernel<true>(plan, run);
  } else {
    detail::with_band_kernel<false>(plan, run);
  }
}

}  // namespace kvo

#endif
