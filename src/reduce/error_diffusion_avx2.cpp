// The AVX2 twin of diffuse_row_scalar. The walk along a row stays serial:
// the value of pixel x + 1 waits for the share of pixel x. What makes it fast
// is how short that wait is and what runs beside it:
//
// - The three channels of the current pixel and of the next one or two stay
//   in general registers as plain integers, their clamp pending. One load
//   from a ChannelValueShares table turns a channel value into the share of
//   the next pixel, so each step of the chain is a load and an add.
// - The row below lives in one vector register as a window of eight pixels,
//   as bytes, over four pixels of the row at a time: pixel j of a block of
//   four reaches window pixels j to j + 4. The shares for all of them, and
//   the pixel's levels, come from one 8-byte record per channel, widened
//   into that channel's byte of eight pixels, moved to pixel j with a
//   permute, and arrive with saturating byte adds and subtracts: exactly
//   the clamp of each share as it arrives.
//   After a block the window's first four pixels have had their last share;
//   they are stored and the window moves on by one 128-bit lane, so nothing
//   but the adds lies on the window's own chain from pixel to pixel. A pixel
//   two rows below, where a kernel reaches it, takes one share in a row:
//   those of a block are gathered and arrive together.
// - Transparent pixels in the windows take no share: in rows that have any,
//   the shares are masked by the windows' alpha bytes. A transparent current
//   pixel is passed over, and the shares that a transparent pixel of the
//   current row collects in registers are never written.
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
#include "frame/vector_idioms_avx2.h"

namespace kvo {
namespace {

constexpr int kChannels = 3;  // blue, green, red: their byte in the pixel

// The loops over the three channels and over the four pixels of a block must
// be unrolled whatever the optimisation level: the permutes need constant
// indices, and a channel array that stays an array lives on the stack, where
// the chain from pixel to pixel would pass through memory. GCC unrolls them
// by itself only at -O3.
#if defined(__GNUC__)
#define KVO_UNROLLED _Pragma("GCC unroll 4")
#else
#define KVO_UNROLLED
#endif

// Pixels of the row worked per step of the windows: one 128-bit lane.
constexpr int kBlock = 4;
// The window over the row below spans columns b - 2 to b + 5 for the block
// from column b; the row two below needs columns b to b + 3.
constexpr int kWindowPixels = 8;
constexpr int kWindowBehind = 2;

// Index of the value t in a ChannelValueShares table. Every table is reached
// from the one DiffusionValueShares with a constant offset, so that each
// look-up is a single load from one base register.
std::size_t at(std::ptrdiff_t t) {
  return static_cast<std::size_t>(t - ChannelValueShares::kLowest);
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

// Channel c of a pixel by its byte: blue 0, green 1, red 2.
std::ptrdiff_t channel_of(uint32_t pixel, int c) {
  return static_cast<std::ptrdiff_t>((pixel >> (8 * c)) & 0xFFu);
}

KVO_TARGET_AVX2 __m128i load_block(const uint32_t* at) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

KVO_TARGET_AVX2 void store_block(uint32_t* at, __m128i pixels) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(at), pixels);
}

// True when one of the `count` pixels from `pixels` on is transparent.
KVO_TARGET_AVX2 bool has_hole(const uint32_t* pixels, std::ptrdiff_t count) {
  std::ptrdiff_t i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m256i holes = transparent_lanes_avx2(
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pixels + i)));
    if (!_mm256_testz_si256(holes, holes)) return true;
  }
  for (; i < count; ++i) {
    if (is_transparent(pixels[i])) return true;
  }
  return false;
}

// The vpermd index that moves slots 0 to 4 to window pixels j to j + 4 and
// fills the other pixels from pixel 7, which is 0.
KVO_TARGET_AVX2 __m256i window_move(int j) {
  alignas(32) int32_t index[kWindowPixels];
  for (int i = 0; i < kWindowPixels; ++i) {
    index[i] = i >= j && i - j < 5 ? i - j : 7;
  }
  return _mm256_load_si256(reinterpret_cast<const __m256i*>(index));
}

// The vpermd index that moves slot 5 to pixel j and fills the rest with 0.
KVO_TARGET_AVX2 __m256i two_below_move(int j) {
  alignas(32) int32_t index[kWindowPixels];
  for (int i = 0; i < kWindowPixels; ++i) {
    index[i] = i == j ? ChannelValueShares::kTwoBelowSlot : 7;
  }
  return _mm256_load_si256(reinterpret_cast<const __m256i*>(index));
}

// pixels with a share added to each channel, clamped to 0..255, except in
// transparent pixels when kHoles. A share is either all gain or all loss, so
// a saturating add of its positive part and a saturating subtract of its
// negative part give exactly the clamped sum.
template <bool kHoles>
KVO_TARGET_AVX2 __m256i add_shares(__m256i pixels, __m256i share) {
  const __m256i zero = _mm256_setzero_si256();
  __m256i gain = _mm256_max_epi8(share, zero);
  __m256i loss = _mm256_sub_epi8(gain, share);
  if constexpr (kHoles) {
    const __m256i hole = transparent_lanes_avx2(pixels);
    gain = _mm256_andnot_si256(hole, gain);
    loss = _mm256_andnot_si256(hole, loss);
  }
  return _mm256_subs_epu8(_mm256_adds_epu8(pixels, gain), loss);
}

// The pixels from `begin` to `end` of one row, a whole number of blocks, all
// with every neighbour inside the picture and columns up to end + 1 in it.
// kAfterNext: the kernel has a (+2, 0) neighbour. kRowsBelow: the rows below
// that receive shares in this row, 0 to 2. kHoles: some pixel of those rows
// that a share may reach is transparent.
template <bool kAfterNext, int kRowsBelow, bool kHoles>
KVO_TARGET_AVX2 void diffuse_inner_columns(uint32_t* row_pixels,
                                           std::ptrdiff_t width,
                                           std::ptrdiff_t begin,
                                           std::ptrdiff_t end,
                                           const DiffusionValueShares& shares) {
  assert((end - begin) % kBlock == 0);
  uint8_t* const bytes = reinterpret_cast<uint8_t*>(row_pixels);
  uint32_t* const below = row_pixels + width;
  uint32_t* const two_below = row_pixels + 2 * width;
  const uint8_t* const clamped =
      kClampTable.by_value - ChannelValueShares::kLowest;

  const ChannelValueShares* const channels = shares.channels.data();
  __m256i to_window[kBlock];
  __m256i to_two_below[kBlock];
  KVO_UNROLLED
  for (int j = 0; j < kBlock; ++j) {
    to_window[j] = window_move(j);
    to_two_below[j] = two_below_move(j);
  }

  const __m256i to_level = _mm256_set1_epi32(ChannelValueShares::kLevelSlot);

  // value[c]: pixel x, its clamp pending; following[c]: pixel x + 1 with
  // the shares it has so far, clamped (kernels with a (+2, 0) neighbour).
  // pixel: the picture's word of pixel x, for its alpha byte. Kernels
  // without a (+2, 0) neighbour carry it over from the step before; the
  // others, short of registers, read it again.
  std::ptrdiff_t value[kChannels];
  std::ptrdiff_t following[kChannels];
  uint32_t pixel = load_pixel(row_pixels + begin);
  KVO_UNROLLED
  for (int c = 0; c < kChannels; ++c) {
    value[c] = channel_of(pixel, c);
    following[c] = channel_of(load_pixel(row_pixels + begin + 1), c);
  }
  __m256i window = _mm256_setzero_si256();
  if constexpr (kRowsBelow > 0) {
    window = _mm256_loadu_si256(
        reinterpret_cast<const __m256i*>(below + begin - kWindowBehind));
  }

  for (std::ptrdiff_t block = begin; block < end; block += kBlock) {
    // Each pixel two rows below takes one share in this row, so the block's
    // four are gathered here and arrive together after it.
    __m256i two_below_shares = _mm256_setzero_si256();
    KVO_UNROLLED
    for (int j = 0; j < kBlock; ++j) {
      const std::ptrdiff_t x = block + j;
      // The pixel whose channels the shares of pixel x land on next: x + 1,
      // or x + 2 behind following[].
      const uint32_t ahead = load_pixel(row_pixels + x + (kAfterNext ? 2 : 1));
      if constexpr (kAfterNext) pixel = load_pixel(row_pixels + x);
      if (is_transparent(pixel)) {
        KVO_UNROLLED
        for (int c = 0; c < kChannels; ++c) {
          if constexpr (kAfterNext) {
            value[c] = following[c];
            following[c] = channel_of(ahead, c);
          } else {
            value[c] = channel_of(ahead, c);
          }
        }
      } else {
        uint32_t quantised = pixel & kAlphaMask;
        std::ptrdiff_t outside = 0;  // bits above 0..255 of any channel
        // Slot g of each channel's record goes to that channel's byte of
        // pixel g: the shares, then the level; pixel 7 stays 0. Each
        // channel's value is done with once its look-ups are on their way,
        // which keeps the registers for the chain.
        __m256i share = _mm256_setzero_si256();
        KVO_UNROLLED
        for (int c = 0; c < kChannels; ++c) {
          const std::ptrdiff_t t = value[c];
          if constexpr (kRowsBelow > 0) {
            const __m128i record = _mm_loadl_epi64(
                reinterpret_cast<const __m128i*>(&channels[c].below[at(t)]));
            share = _mm256_or_si256(
                share, _mm256_slli_epi32(_mm256_cvtepu8_epi32(record), 8 * c));
          } else {
            quantised |= channels[c].level[at(t)];
          }
          // The shares are signed numbers held in int8_t, widened with their
          // sign on purpose.
          // NOLINTNEXTLINE(bugprone-signed-char-misuse,cert-str34-c)
          const std::ptrdiff_t share_next = channels[c].next[at(t)];
          if constexpr (kAfterNext) {
            // NOLINTNEXTLINE(bugprone-signed-char-misuse,cert-str34-c)
            const std::ptrdiff_t share_after = channels[c].after_next[at(t)];
            value[c] = following[c] + share_next;
            following[c] = channel_of(ahead, c) + share_after;
            outside |= following[c];
          } else {
            value[c] = channel_of(ahead, c) + share_next;
          }
        }
        // Pixel x + 2 rarely leaves 0..255, and its clamp lies on the chain
        // two pixels on: test the three channels at once and clamp only
        // then.
        if (kAfterNext && outside >> 8 != 0) {
          KVO_UNROLLED
          for (int c = 0; c < kChannels; ++c) {
            following[c] = clamped[following[c]];
          }
        }
        if constexpr (kRowsBelow > 0) {
          quantised |=
              static_cast<uint32_t>(_mm_cvtsi128_si32(_mm256_castsi256_si128(
                  _mm256_permutevar8x32_epi32(share, to_level))));
          window = add_shares<kHoles>(
              window, _mm256_permutevar8x32_epi32(share, to_window[j]));
          if constexpr (kRowsBelow > 1) {
            two_below_shares = _mm256_or_si256(
                two_below_shares,
                _mm256_permutevar8x32_epi32(share, to_two_below[j]));
          }
        }
        store_pixel(row_pixels + x, quantised);
      }
      pixel = ahead;
    }
    // Columns block - 2 to block + 1 have had their last share from this
    // row; the four pixels two rows below take theirs now.
    if constexpr (kRowsBelow > 0) {
      uint32_t* const done = below + block - kWindowBehind;
      store_block(done, _mm256_castsi256_si128(window));
      const __m128i upper = _mm256_extracti128_si256(window, 1);
      if (block + kBlock < end) {
        window = _mm256_inserti128_si256(_mm256_castsi128_si256(upper),
                                         load_block(done + kWindowPixels), 1);
      } else {
        store_block(done + kBlock, upper);
      }
    }
    if constexpr (kRowsBelow > 1) {
      const __m256i pixels =
          _mm256_castsi128_si256(load_block(two_below + block));
      store_block(two_below + block, _mm256_castsi256_si128(add_shares<kHoles>(
                                         pixels, two_below_shares)));
    }
  }

  // Hand the pixels of this row still held in registers back to it.
  uint8_t* const last = bytes + 4 * end;
  if (last[3] != 0) {
    KVO_UNROLLED
    for (int c = 0; c < kChannels; ++c) last[c] = clamped[value[c]];
  }
  if constexpr (kAfterNext) {
    if (last[7] != 0) {
      KVO_UNROLLED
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
      diffuse_inner_columns<kAfterNext, 0, false>(row_pixels, width, begin,
                                                  end, shares);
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
  // The inner columns start two columns in, for the neighbours at dx = -2,
  // and end where the last block's window, up to three columns past it,
  // still lies inside the row.
  const int32_t begin = std::max(first_column, kWindowBehind);
  const int32_t blocks =
      (size.width - (kWindowPixels - kWindowBehind - kBlock) - begin) / kBlock;
  if (blocks <= 0) {
    diffuse_row_scalar(pixels, size, row, first_column, plan);
    return;
  }
  const int32_t end = begin + blocks * kBlock;
  diffuse_columns_scalar(pixels, size, row, first_column, begin, plan);

  const DiffusionValueShares& shares = plan.value_shares;
  const int rows_below = std::min(shares.rows_below, size.height - 1 - row);
  uint32_t* const row_pixels = pixels + std::ptrdiff_t{row} * size.width;
  const std::ptrdiff_t width = size.width;
  // Photographs have no transparent pixels: rows whose neighbours below have
  // none either skip the masks.
  const bool holes =
      (rows_below > 0 && has_hole(row_pixels + width + begin - kWindowBehind,
                                  end - begin + kWindowPixels - kBlock)) ||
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
