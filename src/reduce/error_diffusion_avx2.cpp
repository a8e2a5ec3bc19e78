// The AVX2 twin of diffuse_row_scalar. The walk along a row stays serial:
// the value of pixel x + 1 waits for the share of pixel x. What makes it fast
// is how short that wait is and what runs beside it:
//
// - The three channels of the current pixel and of the next one or two stay
//   in general registers as plain integers, their clamp pending. One load
//   from a ChannelValueShares table turns a channel value into the share of
//   the next pixel, so each step of the chain is a load and an add.
// - The row below lives in one vector register as a window of eight pixels,
//   columns x - 2 to x + 5, as bytes. The shares for all of its neighbours
//   come from one 8-byte record per channel, spread into their bytes with a
//   shuffle, and arrive with saturating byte adds and subtracts: exactly the
//   clamp of each share as it arrives. Once column x - 2 has had its last
//   share it is stored and the window moves on by one pixel.
// - Transparent pixels in the window take no share: the shares are masked by
//   their alpha bytes. A transparent current pixel is passed over, and the
//   shares a transparent pixel of the current row collects in registers are
//   never written.
//
// The columns next to the sides, where neighbours fall outside the picture,
// and rows too narrow for the window go through the scalar reference.
#include "reduce/error_diffusion.h"

#if KVO_HAVE_AVX2_KERNELS

#include <immintrin.h>

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstring>

#include "frame/pixel_channels.h"

namespace kvo {
namespace {

constexpr int kChannels = 3;  // blue, green, red: their byte in the pixel

// The column span of the row below that the window holds, from x - 2.
constexpr int kWindowPixels = 8;
// Columns the window reads ahead of x: it takes in x + 6 after pixel x.
constexpr int kWindowAhead = kWindowPixels - 2;

// One channel's tables, offset so that the value t itself is the index.
struct ChannelLookups {
  const uint32_t* level;
  const int8_t* next;
  const int8_t* after_next;
  const int8_t* below;  // kBelowSlots bytes per value
};

ChannelLookups lookups_of(const ChannelValueShares& channel) {
  constexpr std::ptrdiff_t kZero = -ChannelValueShares::kLowest;
  return {
      channel.level.data() + kZero, channel.next.data() + kZero,
      channel.after_next.data() + kZero,
      channel.below.data()->data() + kZero * ChannelValueShares::kBelowSlots};
}

// clamp(t, 0, 255) for every t the tables take, as one load.
struct ClampTable {
  uint8_t by_value[ChannelValueShares::kCount];
};

constexpr ClampTable make_clamp_table() {
  ClampTable table{};
  for (int i = 0; i < ChannelValueShares::kCount; ++i) {
    const int t = i + ChannelValueShares::kLowest;
    table.by_value[i] = static_cast<uint8_t>(t < 0 ? 0 : t > 255 ? 255 : t);
  }
  return table;
}

constexpr ClampTable kClampTable = make_clamp_table();

uint32_t load_pixel(const uint32_t* at) {
  uint32_t pixel;
  std::memcpy(&pixel, at, sizeof pixel);
  return pixel;
}

void store_pixel(uint32_t* at, uint32_t pixel) {
  std::memcpy(at, &pixel, sizeof pixel);
}

// True when one of the `count` pixels from `pixels` on is transparent.
KVO_TARGET_AVX2 bool has_hole(const uint32_t* pixels, std::ptrdiff_t count) {
  const __m256i alpha = _mm256_set1_epi32(static_cast<int>(kAlphaMask));
  const __m256i zero = _mm256_setzero_si256();
  std::ptrdiff_t i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m256i block =
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pixels + i));
    const __m256i holes =
        _mm256_cmpeq_epi32(_mm256_and_si256(block, alpha), zero);
    if (!_mm256_testz_si256(holes, holes)) return true;
  }
  for (; i < count; ++i) {
    if (is_transparent(pixels[i])) return true;
  }
  return false;
}

// The pshufb pattern that takes slot g of a channel's below record (present
// in both 128-bit lanes) to that channel's byte of pixel g of the window, up
// to slot `last_slot`. Slot 5, the pixel two rows below, lands on pixel 5,
// which the window then has to mask.
KVO_TARGET_AVX2 __m256i spread_pattern(int channel, int last_slot) {
  alignas(32) int8_t pattern[32];
  for (int i = 0; i < 32; ++i) {
    const int slot = 4 * (i / 16) + (i % 16) / 4;
    const bool taken = i % 4 == channel && slot <= last_slot;
    pattern[i] = static_cast<int8_t>(taken ? slot : 0x80);
  }
  return _mm256_load_si256(reinterpret_cast<const __m256i*>(pattern));
}

// The pixels from `begin` to `end` of one row, all with every neighbour
// inside the picture and the window's columns up to end + 5 in it.
// kAfterNext: the kernel has a (+2, 0) neighbour. kRowsBelow: the rows below
// that receive shares in this row, 0 to 2. kHoles: some pixel of those rows
// that a share may reach is transparent, so the shares must be masked.
template <bool kAfterNext, int kRowsBelow, bool kHoles>
KVO_TARGET_AVX2 void diffuse_inner_columns(uint32_t* row_pixels,
                                           std::ptrdiff_t width,
                                           std::ptrdiff_t begin,
                                           std::ptrdiff_t end,
                                           const DiffusionValueShares& shares) {
  uint8_t* const bytes = reinterpret_cast<uint8_t*>(row_pixels);
  uint32_t* const below = row_pixels + width;
  uint32_t* const two_below = row_pixels + 2 * width;
  const uint8_t* const clamped =
      kClampTable.by_value - ChannelValueShares::kLowest;

  ChannelLookups lookups[kChannels];
  __m256i spread[kChannels];
  for (int c = 0; c < kChannels; ++c) {
    lookups[c] = lookups_of(shares.channels[static_cast<size_t>(c)]);
    spread[c] = spread_pattern(c, kRowsBelow > 1
                                      ? ChannelValueShares::kTwoBelowSlot
                                      : ChannelValueShares::kTwoBelowSlot - 1);
  }
  const __m256i zero = _mm256_setzero_si256();
  // Alpha of the window's pixels 0 to 4; pixels 5 to 7 read as holes, so the
  // share of slot 5 never reaches the window.
  const __m256i window_alpha = _mm256_setr_epi32(
      -0x1000000, -0x1000000, -0x1000000, -0x1000000, -0x1000000, 0, 0, 0);
  // Without holes the slots past 4 are masked by this constant instead.
  const __m256i window_slots = _mm256_setr_epi32(-1, -1, -1, -1, -1, 0, 0, 0);
  const __m256i next_window = _mm256_setr_epi32(1, 2, 3, 4, 5, 6, 7, 0);
  const __m256i two_below_slot =
      _mm256_set1_epi32(ChannelValueShares::kTwoBelowSlot);

  // value[c]: pixel x, its clamp pending; following[c]: pixel x + 1 with
  // the shares it has so far, clamped (kernels with a (+2, 0) neighbour).
  std::ptrdiff_t value[kChannels];
  std::ptrdiff_t following[kChannels];
  for (int c = 0; c < kChannels; ++c) {
    value[c] = bytes[4 * begin + c];
    following[c] = bytes[4 * (begin + 1) + c];
  }
  __m256i window = zero;
  if constexpr (kRowsBelow > 0) {
    window =
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(below + begin - 2));
  }

  for (std::ptrdiff_t x = begin; x < end; ++x) {
    const uint8_t* const here = bytes + 4 * x;
    std::ptrdiff_t next[kChannels];
    for (int c = 0; c < kChannels; ++c) {
      if constexpr (kAfterNext) {
        next[c] = following[c];
        following[c] = here[8 + c];
      } else {
        next[c] = here[4 + c];
      }
    }
    const uint32_t pixel = load_pixel(row_pixels + x);
    if (!is_transparent(pixel)) {
      uint32_t quantised = pixel & kAlphaMask;
      for (int c = 0; c < kChannels; ++c) {
        const std::ptrdiff_t t = value[c];
        quantised |= lookups[c].level[t];
        next[c] += lookups[c].next[t];
        if constexpr (kAfterNext) {
          following[c] = clamped[following[c] + lookups[c].after_next[t]];
        }
      }
      store_pixel(row_pixels + x, quantised);
      if constexpr (kRowsBelow > 0) {
        __m256i share = zero;
        for (int c = 0; c < kChannels; ++c) {
          const __m128i record =
              _mm_loadl_epi64(reinterpret_cast<const __m128i*>(
                  lookups[c].below +
                  ChannelValueShares::kBelowSlots * value[c]));
          share = _mm256_or_si256(
              share,
              _mm256_shuffle_epi8(_mm256_broadcastq_epi64(record), spread[c]));
        }
        // A share is either all gain or all loss, so a saturating add of its
        // positive part and a saturating subtract of its negative part clamp
        // the sum to 0..255 exactly.
        const __m256i gain = _mm256_max_epi8(share, zero);
        const __m256i loss = _mm256_sub_epi8(gain, share);
        if constexpr (kHoles || kRowsBelow > 1) {
          // The window pixels that take a share.
          __m256i kept = window_slots;
          if constexpr (kHoles) {
            kept = _mm256_andnot_si256(
                _mm256_cmpeq_epi32(_mm256_and_si256(window, window_alpha),
                                   zero),
                window_slots);
          }
          window = _mm256_subs_epu8(
              _mm256_adds_epu8(window, _mm256_and_si256(kept, gain)),
              _mm256_and_si256(kept, loss));
        } else {
          window = _mm256_subs_epu8(_mm256_adds_epu8(window, gain), loss);
        }
        if constexpr (kRowsBelow > 1) {
          const __m128i share2 = _mm256_castsi256_si128(
              _mm256_permutevar8x32_epi32(share, two_below_slot));
          const __m128i gain2 = _mm_max_epi8(share2, _mm_setzero_si128());
          const __m128i loss2 = _mm_sub_epi8(gain2, share2);
          uint32_t* const target = two_below + x;
          __m128i pixel2 =
              _mm_cvtsi32_si128(static_cast<int>(load_pixel(target)));
          pixel2 = _mm_subs_epu8(_mm_adds_epu8(pixel2, gain2), loss2);
          const auto sum = static_cast<uint32_t>(_mm_cvtsi128_si32(pixel2));
          if (!kHoles || !is_transparent(sum)) store_pixel(target, sum);
        }
      }
    }
    if constexpr (kRowsBelow > 0) {
      // Column x - 2 has had its last share from this row.
      store_pixel(below + x - 2, static_cast<uint32_t>(_mm_cvtsi128_si32(
                                     _mm256_castsi256_si128(window))));
      window = _mm256_blend_epi32(
          _mm256_permutevar8x32_epi32(window, next_window),
          _mm256_set1_epi32(
              static_cast<int>(load_pixel(below + x + kWindowAhead))),
          0x80);
    }
    for (int c = 0; c < kChannels; ++c) value[c] = next[c];
  }

  // Hand the pixels still held in registers back to the picture.
  if constexpr (kRowsBelow > 0) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(below + end - 2), window);
  }
  uint8_t* const last = bytes + 4 * end;
  if (last[3] != 0) {
    for (int c = 0; c < kChannels; ++c) last[c] = clamped[value[c]];
  }
  if constexpr (kAfterNext) {
    if (last[7] != 0) {
      for (int c = 0; c < kChannels; ++c) {
        last[4 + c] = static_cast<uint8_t>(following[c]);
      }
    }
  }
}

// The instance of diffuse_inner_columns for this row's shape.
template <bool kAfterNext, bool kHoles>
KVO_TARGET_AVX2 void diffuse_inner_columns_below(
    int rows_below, uint32_t* row_pixels, std::ptrdiff_t width,
    std::ptrdiff_t begin, std::ptrdiff_t end,
    const DiffusionValueShares& shares) {
  switch (rows_below) {
    case 0:
      diffuse_inner_columns<kAfterNext, 0, false>(row_pixels, width, begin, end,
                                                  shares);
      break;
    case 1:
      diffuse_inner_columns<kAfterNext, 1, kHoles>(row_pixels, width, begin,
                                                   end, shares);
      break;
    default:
      diffuse_inner_columns<kAfterNext, 2, kHoles>(row_pixels, width, begin,
                                                   end, shares);
      break;
  }
}

}  // namespace

KVO_TARGET_AVX2 void diffuse_row_avx2(uint32_t* pixels, const PictureSize& size,
                                      int32_t row, int32_t first_column,
                                      const DiffusionPlan& plan) {
  assert(row >= 0 && row < size.height);
  assert(first_column >= 0 && first_column < size.width);
  // The inner columns need two columns on their left for the neighbours at
  // dx = -2, and the window reads up to kWindowAhead columns to the right.
  const int32_t begin = std::max(first_column, 2);
  const int32_t end = size.width - kWindowAhead;
  if (begin >= end) {
    diffuse_row_scalar(pixels, size, row, first_column, plan);
    return;
  }
  diffuse_columns_scalar(pixels, size, row, first_column, begin, plan);

  const DiffusionValueShares& shares = plan.value_shares;
  const int rows_below = std::min(shares.rows_below, size.height - 1 - row);
  uint32_t* const row_pixels = pixels + std::ptrdiff_t{row} * size.width;
  const std::ptrdiff_t width = size.width;
  // Photographs have no transparent pixels: rows whose neighbours below have
  // none either skip the masks.
  const bool holes =
      (rows_below > 0 &&
       has_hole(row_pixels + width + begin - 2, end - begin + kWindowPixels)) ||
      (rows_below > 1 && has_hole(row_pixels + 2 * width + begin, end - begin));
  if (shares.has_after_next) {
    if (holes) {
      diffuse_inner_columns_below<true, true>(rows_below, row_pixels, width,
                                              begin, end, shares);
    } else {
      diffuse_inner_columns_below<true, false>(rows_below, row_pixels, width,
                                               begin, end, shares);
    }
  } else if (holes) {
    diffuse_inner_columns_below<false, true>(rows_below, row_pixels, width,
                                             begin, end, shares);
  } else {
    diffuse_inner_columns_below<false, false>(rows_below, row_pixels, width,
                                              begin, end, shares);
  }

  diffuse_columns_scalar(pixels, size, row, end, size.width, plan);
}

}  // namespace kvo

#endif
