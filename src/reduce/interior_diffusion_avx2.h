#pragma once

// The interior path of the option diffusion with the shares of the rows
// below added four neighbours a vector. Only files compiled for the twins
// include it; each function carries the twins' target attribute.
#include "frame/cpu_features.h"

#if KVO_HAVE_AVX2_KERNELS

#include <immintrin.h>

#include <array>
#include <cstddef>
#include <cstdint>

#include "reduce/option_diffusion.h"

namespace kvo {
namespace interior_diffusion_avx2_detail {

// The shares of four neighbours for the three errors, as the 16-bit lanes
// blue, green, red, 0 of each neighbour's 64 bits: the order of a pixel's
// bytes widened. Each run of kBelowLanes shares comes zero-extended, so a
// negative share keeps its 16 bits and touches no other lane.
KVO_TARGET_AVX2 inline __m256i widened(const int16_t* shares) {
  return _mm256_cvtepu16_epi64(
      _mm_loadl_epi64(reinterpret_cast<const __m128i*>(shares)));
}

KVO_TARGET_AVX2 inline __m256i four_share_quads(const int16_t* red,
                                                const int16_t* green,
                                                const int16_t* blue) {
  return _mm256_or_si256(
      widened(blue),
      _mm256_or_si256(_mm256_slli_epi64(widened(green), 16),
                      _mm256_slli_epi64(widened(red), 32)));
}

// The shares of one pixel added to its neighbours in the rows below, four
// at a time: the targets widened to 16 bits a byte, the shares added, and
// the sums packed back with unsigned saturation, which clamps each channel
// to 0-255 exactly as the scalar routine does (a sum lies within -255 to
// 510). Transparent targets are stored back as they were; the lanes past
// the last neighbour load the first one's pixel and are never stored.
template <int kBelow>
KVO_TARGET_AVX2 inline void share_below(
    uint32_t* here,
    const std::array<std::ptrdiff_t, (kBelow + 3) / 4 * 4>& offsets,
    const int16_t* red, const int16_t* green, const int16_t* blue) {
  const __m128i alpha = _mm_set1_epi32(static_cast<int>(kAlphaMask));
#pragma GCC unroll 4
  for (int group = 0; group < (kBelow + 3) / 4; ++group) {
    const int lane = 4 * group;
    uint32_t* const t0 = here + offsets[static_cast<std::size_t>(lane)];
    uint32_t* const t1 = here + offsets[static_cast<std::size_t>(lane) + 1];
    uint32_t* const t2 = here + offsets[static_cast<std::size_t>(lane) + 2];
    uint32_t* const t3 = here + offsets[static_cast<std::size_t>(lane) + 3];
    __m128i targets = _mm_cvtsi32_si128(static_cast<int>(*t0));
    targets = _mm_insert_epi32(targets, static_cast<int>(*t1), 1);
    targets = _mm_insert_epi32(targets, static_cast<int>(*t2), 2);
    targets = _mm_insert_epi32(targets, static_cast<int>(*t3), 3);
    const __m256i sums = _mm256_add_epi16(
        _mm256_cvtepu8_epi16(targets),
        four_share_quads(red + lane, green + lane, blue + lane));
    // Each half packs its two pixels into its low 64 bits.
    const __m256i packed = _mm256_packus_epi16(sums, sums);
    __m128i shared = _mm256_castsi256_si128(
        _mm256_permute4x64_epi64(packed, 0x08));
    shared = _mm_blendv_epi8(
        shared, targets,
        _mm_cmpeq_epi32(_mm_and_si128(targets, alpha), _mm_setzero_si128()));
    *t0 = static_cast<uint32_t>(_mm_cvtsi128_si32(shared));
    if (lane + 1 < kBelow) {
      *t1 = static_cast<uint32_t>(_mm_extract_epi32(shared, 1));
    }
    if (lane + 2 < kBelow) {
      *t2 = static_cast<uint32_t>(_mm_extract_epi32(shared, 2));
    }
    if (lane + 3 < kBelow) {
      *t3 = static_cast<uint32_t>(_mm_extract_epi32(shared, 3));
    }
  }
}

// option_diffusion_detail::diffuse_interior with the rows below shared
// through share_below: the same pixels ahead carried in registers, the same
// order of shares.
template <int kCount, int kAhead, typename Quantise>
KVO_TARGET_AVX2 void diffuse_interior_avx2(uint32_t* pixels,
                                           const PictureSize& size,
                                           int32_t row, int32_t first,
                                           int32_t end,
                                           const OptionDiffusionPlan& plan,
                                           Quantise& quantise) {
  static_assert(kAhead == 1 || kAhead == 2);
  constexpr int kBelow = kCount - kAhead;
  constexpr int kLanes = OptionDiffusionPlan::kBelowLanes;
  static_assert(kBelow <= kLanes);
  if (first >= end) return;
  const bool reversed = row_is_reversed(plan, row);
  const std::ptrdiff_t step = reversed ? -1 : 1;
  const int32_t width = size.width;
  std::array<std::ptrdiff_t, (kBelow + 3) / 4 * 4> offsets;
  for (std::size_t lane = 0; lane < offsets.size(); ++lane) {
    const OptionNeighbour& n =
        plan.neighbours[kAhead + (lane < kBelow ? lane : 0)];
    offsets[lane] = std::ptrdiff_t{n.dy} * width + n.dx * step;
  }
  const int16_t* const one_ahead_shares = plan.neighbours[0].byte_shares + 255;
  const int16_t* const two_ahead_shares =
      plan.neighbours[kAhead - 1].byte_shares + 255;
  // Indexed by error x kLanes, the error -255 to 255.
  const int16_t* const below = plan.below_shares + 255 * kLanes;
  const int32_t row_index = row * width;
  int32_t x = reversed ? width - 1 - first : first;
  uint32_t* here = pixels + std::ptrdiff_t{row} * width + x;
  uint32_t current = here[0];
  uint32_t next = kAhead == 2 ? here[step] : 0;
  for (int32_t left = end - first; left > 0;
       --left, x += static_cast<int32_t>(step), here += step) {
    uint32_t farthest = here[kAhead * step];
    const uint32_t pixel = current;
    if (!is_transparent(pixel)) {
      const uint32_t quantised = quantise(pixel, row_index + x);
      *here = quantised;
      const int red_error = red_of(pixel) - red_of(quantised);
      const int green_error = green_of(pixel) - green_of(quantised);
      const int blue_error = blue_of(pixel) - blue_of(quantised);
      uint32_t& one_ahead = kAhead == 2 ? next : farthest;
      if (!is_transparent(one_ahead)) {
        one_ahead = option_diffusion_detail::with_shares(
            one_ahead, one_ahead_shares, red_error, green_error, blue_error);
        here[step] = one_ahead;
      }
      if constexpr (kAhead == 2) {
        if (!is_transparent(farthest)) {
          farthest = option_diffusion_detail::with_shares(
              farthest, two_ahead_shares, red_error, green_error, blue_error);
          here[2 * step] = farthest;
        }
      }
      share_below<kBelow>(here, offsets, below + red_error * kLanes,
                          below + green_error * kLanes,
                          below + blue_error * kLanes);
    }
    if constexpr (kAhead == 2) {
      current = next;
      next = farthest;
    } else {
      current = farthest;
    }
  }
}

template <int kCount, int kAhead, typename Quantise>
bool take_interior_avx2(uint32_t* pixels, const PictureSize& size, int32_t row,
                        int32_t first, int32_t end,
                        const OptionDiffusionPlan& plan, Quantise& quantise) {
  if (!option_diffusion_detail::plan_has_shape<kCount, kAhead>(plan)) {
    return false;
  }
  diffuse_interior_avx2<kCount, kAhead>(pixels, size, row, first, end, plan,
                                        quantise);
  return true;
}

}  // namespace interior_diffusion_avx2_detail

// The interior path of the AVX2 twins, for diffuse_option_row_through.
struct Avx2Interior {
  template <typename Quantise>
  bool operator()(uint32_t* pixels, const PictureSize& size, int32_t row,
                  int32_t first, int32_t end, const OptionDiffusionPlan& plan,
                  Quantise& quantise) const {
    namespace detail = interior_diffusion_avx2_detail;
    return detail::take_interior_avx2<3, 1>(pixels, size, row, first, end,
                                            plan, quantise) ||
           detail::take_interior_avx2<4, 1>(pixels, size, row, first, end,
                                            plan, quantise) ||
           detail::take_interior_avx2<6, 2>(pixels, size, row, first, end,
                                            plan, quantise) ||
           detail::take_interior_avx2<7, 2>(pixels, size, row, first, end,
                                            plan, quantise) ||
           detail::take_interior_avx2<10, 2>(pixels, size, row, first, end,
                                             plan, quantise) ||
           detail::take_interior_avx2<12, 2>(pixels, size, row, first, end,
                                             plan, quantise);
  }
};

}  // namespace kvo

#endif
