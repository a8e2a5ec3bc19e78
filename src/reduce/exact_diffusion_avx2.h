#pragma once

// The AVX2 twin of the option diffusion's row (diffuse_option_span): a
// pixel's three channels one 128-bit vector of int32_t, as its error buffer
// lays them out, the shares of every neighbour formed and added a vector at
// a time. Only files compiled for the twins include it; each function
// carries the twins' target attribute.
#include "frame/cpu_features.h"

#if KVO_HAVE_AVX2_KERNELS

#include <immintrin.h>

#include <array>
#include <cstddef>
#include <cstdint>

#include "reduce/option_diffusion.h"

namespace kvo {
namespace exact_diffusion_avx2_detail {

// The lanes blue, green, red of a column; the fourth is never used.
KVO_TARGET_AVX2 inline __m128i channel_lanes() {
  return _mm_setr_epi32(-1, -1, -1, 0);
}

// D of the pixel's blue, green and red bytes, 0 in the fourth lane.
template <bool kLinear>
KVO_TARGET_AVX2 inline __m128i domain_of(uint32_t pixel) {
  if constexpr (kLinear) {
    return _mm_setr_epi32(kLinearOfByte[static_cast<unsigned>(blue_of(pixel))],
                          kLinearOfByte[static_cast<unsigned>(green_of(pixel))],
                          kLinearOfByte[static_cast<unsigned>(red_of(pixel))],
                          0);
  } else {
    const __m128i bytes =
        _mm_cvtepu8_epi32(_mm_cvtsi32_si128(static_cast<int>(pixel)));
    return _mm_and_si128(_mm_slli_epi32(bytes, 8), channel_lanes());
  }
}

// The pixel's alpha byte over the bytes its three values are searched as.
template <bool kLinear>
KVO_TARGET_AVX2 inline uint32_t searched_pixel(uint32_t pixel,
                                               __m128i values) {
  if constexpr (kLinear) {
    return with_channels(pixel, byte_of_linear(_mm_extract_epi32(values, 2)),
                         byte_of_linear(_mm_extract_epi32(values, 1)),
                         byte_of_linear(_mm_cvtsi128_si32(values)));
  } else {
    const __m128i bytes =
        _mm_srli_epi32(_mm_add_epi32(values, _mm_set1_epi32(128)), 8);
    const __m128i packed =
        _mm_packus_epi16(_mm_packus_epi32(bytes, bytes), _mm_setzero_si128());
    return (pixel & kAlphaMask) |
           (static_cast<uint32_t>(_mm_cvtsi128_si32(packed)) & 0xFFFFFFu);
  }
}

// error_share of each lane's error for a neighbour of weight x strength
// `scaled_weight`: |error| x that + half, divided by divisor x 256, which is
// a shift for a power-of-two divisor and else the plan's reciprocal (below
// 2^32 for the divisors 42 and 48) on the even and then the odd lanes, the
// error's sign put back.
template <bool kShift>
KVO_TARGET_AVX2 inline __m128i shares_of(__m128i errors, __m128i magnitudes,
                                         __m128i scaled_weight, __m128i half,
                                         __m128i divide) {
  const __m128i numerators =
      _mm_add_epi32(_mm_mullo_epi32(magnitudes, scaled_weight), half);
  __m128i quotients;
  if constexpr (kShift) {
    quotients = _mm_srl_epi32(numerators, divide);
  } else {
    constexpr int kShiftBits = OptionDiffusionPlan::kReciprocalShift;
    const __m128i even =
        _mm_srli_epi64(_mm_mul_epu32(numerators, divide), kShiftBits);
    const __m128i odd = _mm_slli_epi64(
        _mm_srli_epi64(
            _mm_mul_epu32(_mm_srli_epi64(numerators, 32), divide), kShiftBits),
        32);
    quotients = _mm_or_si128(even, odd);
  }
  return _mm_sign_epi32(quotients, errors);
}

template <bool kLinear, bool kShift, typename Quantise>
KVO_TARGET_AVX2 void diffuse_row_avx2(uint32_t* pixels,
                                      const PictureSize& size, int32_t row,
                                      int32_t done,
                                      const OptionDiffusionPlan& plan,
                                      const DiffusionErrors& errors,
                                      Quantise& quantise) {
  const bool reversed = row_is_reversed(plan, row);
  const int32_t step = reversed ? -1 : 1;
  const int32_t width = size.width;
  const RowNeighbours neighbours = row_neighbours(plan, size, errors, row);
  const __m128i half = _mm_set1_epi32(plan.divisor * kFullStrength / 2);
  const __m128i divide =
      kShift ? _mm_cvtsi32_si128(plan.share_shift)
             : _mm_set1_epi64x(static_cast<int64_t>(plan.share_reciprocal));
  const __m128i most = _mm_set1_epi32(ChannelDomain<kLinear>::kMost);
  const __m128i lanes = channel_lanes();

  uint32_t* const row_pixels = pixels + std::ptrdiff_t{row} * width;
  int32_t* const row_errors = errors.row(row);
  const int32_t row_index = row * width;
  int32_t x = reversed ? width - 1 - done : done;
  for (int32_t left = width - done; left > 0; --left, x += step) {
    const uint32_t pixel = row_pixels[x];
    if (is_transparent(pixel)) continue;
    int32_t* const arrived = row_errors + std::ptrdiff_t{x} * kErrorLanes;
    const __m128i values = _mm_min_epi32(
        _mm_max_epi32(
            _mm_add_epi32(domain_of<kLinear>(pixel),
                          _mm_loadu_si128(
                              reinterpret_cast<const __m128i*>(arrived))),
            _mm_setzero_si128()),
        most);
    const uint32_t quantised =
        quantise(searched_pixel<kLinear>(pixel, values), row_index + x);
    row_pixels[x] = quantised;
    const __m128i pixel_errors = _mm_and_si128(
        _mm_sub_epi32(values, domain_of<kLinear>(quantised)), lanes);
    const __m128i magnitudes = _mm_abs_epi32(pixel_errors);
    for (int k = 0; k < neighbours.count; ++k) {
      const auto at = static_cast<std::size_t>(k);
      auto* const to =
          reinterpret_cast<__m128i*>(arrived + neighbours.offsets[at]);
      const __m128i scaled_weight =
          _mm_set1_epi32(neighbours.weights[at] * plan.strength);
      _mm_storeu_si128(
          to, _mm_add_epi32(_mm_loadu_si128(to),
                            shares_of<kShift>(pixel_errors, magnitudes,
                                              scaled_weight, half, divide)));
    }
  }
  errors.clear_row(row);
}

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
  const bool shift = plan.share_shift >= 0;
  if (plan.linear_light) {
    if (shift) {
      detail::diffuse_row_avx2<true, true>(pixels, size, row, done, plan,
                                           errors, quantise);
    } else {
      detail::diffuse_row_avx2<true, false>(pixels, size, row, done, plan,
                                            errors, quantise);
    }
  } else if (shift) {
    detail::diffuse_row_avx2<false, true>(pixels, size, row, done, plan,
                                          errors, quantise);
  } else {
    detail::diffuse_row_avx2<false, false>(pixels, size, row, done, plan,
                                           errors, quantise);
  }
}

}  // namespace kvo

#endif
