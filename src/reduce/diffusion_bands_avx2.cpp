// The bands of error diffusion in AVX2: sixteen rows in the 16-bit lanes of
// a vector, one vector for each of blue, green and red, so that one step
// advances every row of the band by one pixel.
//
// Row j of a band runs j x lag columns behind row 0. In the band's working
// rows the rows are laid out skewed to match: step t holds, for each lane j,
// the pixel at column t - j x lag of row j (a pixel outside the row is held
// as transparent, so that whatever it would take is dropped). Then every
// neighbour of a pixel lies a fixed number of steps ahead, in its own lane
// for the pixels of its row and one or two lanes up for the rows below, and
// the steps from t to t + 7 are held unpacked, as a ring.
//
// Within a step, the shares for two rows below arrive first, then those for
// the row below, then those of the row itself: the order of the walk, for
// the rare step in which one pixel takes shares from two rows. The lag makes
// every other pair of shares arrive at one pixel in two different steps, in
// the walk's order too (diffusion_band_shape.h).
//
// Each share is sign(d) x ((|d| x weight + divisor / 2) / divisor), exactly
// the rounding of the scalar share tables for a divisor that is a power of
// two, and is clamped as it arrives.
//
// The lanes past the band's last row hold the one or two rows below it,
// which take the band's shares but are not quantised; the lanes after those,
// past the picture's last row, hold transparent pixels.
#include "reduce/diffusion_bands.h"

#if KVO_HAVE_AVX2_KERNELS

#include <immintrin.h>

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstddef>
#include <utility>

#include "frame/pixel_channels.h"

namespace kvo {
namespace {

// Everything a step does is inlined into the loop over the steps, so that
// the ring is reached by constant slots only and the compiler is free to
// keep in registers what the next step needs.
#define KVO_BAND_STEP [[gnu::always_inline]] inline KVO_TARGET_AVX2

constexpr int kChannels = 3;
constexpr int kRing = 8;  // steps held unpacked: t to t + 7
constexpr int kRingMask = kRing - 1;

// NearestLevel of each channel by one rounding multiply and a byte shuffle:
// the entry's index is (v x factor + 2^14) >> 15, and its level one of the
// sixteen bytes of the entries. The bands take a picture only when such a
// factor gives every value 0 to 255 its NearestLevel in each channel. A
// channel of 255 steps is its own level: it is not quantised at all.
struct Quantisers {
  __m256i factor[kChannels];     // blue, green, red
  __m256i entries[kChannels];    // entries 0 to 15 as bytes, in each half
  __m256i quantised[kChannels];  // the lanes quantised, by channel
};

// Levels reached by a shuffle of sixteen bytes.
constexpr int kMostShuffledSteps = 15;

// The factor that gives every value its NearestLevel, or -1 when none near
// steps / 255 does (or the entries do not fit the shuffle).
int index_factor(const LevelTable& table) {
  if (table.steps > kMostShuffledSteps) return -1;
  const int guess = table.steps * 32768 / 255;
  for (int factor = std::max(guess - 8, 0); factor <= guess + 8; ++factor) {
    bool exact = true;
    for (int v = 0; v < 256 && exact; ++v) {
      const int index = (v * factor + (1 << 14)) >> 15;
      exact = index <= table.steps &&
              table.entries[static_cast<unsigned>(index)] ==
                  table.nearest[static_cast<unsigned>(v)];
    }
    if (exact) return factor;
  }
  return -1;
}

bool quantisable(const LevelTable& table) {
  return table.steps == 255 || index_factor(table) >= 0;
}

KVO_TARGET_AVX2 void build_quantisers(const LevelTables& tables,
                                      __m256i quantised_lanes,
                                      Quantisers& quantisers) {
  const LevelTable* const by_channel[kChannels] = {&tables.blue, &tables.green,
                                                   &tables.red};
  for (int c = 0; c < kChannels; ++c) {
    const LevelTable& table = *by_channel[c];
    const bool identity = table.steps == 255;
    quantisers.quantised[c] =
        identity ? _mm256_setzero_si256() : quantised_lanes;
    const int factor = identity ? 0 : index_factor(table);
    assert(factor >= 0);
    quantisers.factor[c] = _mm256_set1_epi16(static_cast<int16_t>(factor));
    alignas(32) uint8_t entries[32] = {};
    for (int i = 0; i <= std::min(table.steps, kMostShuffledSteps); ++i) {
      entries[i] = entries[16 + i] = table.entries[static_cast<unsigned>(i)];
    }
    quantisers.entries[c] =
        _mm256_load_si256(reinterpret_cast<const __m256i*>(entries));
  }
}

KVO_BAND_STEP __m256i nearest_levels(const Quantisers& quantisers, int c,
                                     __m256i value) {
  // The index's high byte is 0, which picks entry 0, level 0: the level
  // comes out as a 16-bit lane.
  return _mm256_shuffle_epi8(
      quantisers.entries[c], _mm256_mulhrs_epi16(value, quantisers.factor[c]));
}

// One step of the working rows: each channel of the sixteen lanes' pixels
// as 16-bit lanes, and the lanes whose pixel is transparent. Such a pixel
// is never quantised; the shares it collects here are dropped when the step
// is written back, which keeps its word as it was.
struct Step {
  __m256i channel[kChannels];
  __m256i hole;
};

// In the working rows a step is sixteen pixels, lanes 0-3, 8-11, 4-7 and
// 12-15 in that order: the order that the unpacking below turns into lanes
// 0 to 15 (Band::lane_at).
KVO_TARGET_AVX2 __m256i spread_mask(bool second) {
  // Within each 128-bit lane, the bytes of channel pair (blue, green) or
  // (red, alpha) of four pixels, each widened to 16 bits.
  const int low = second ? 2 : 0;
  alignas(32) int8_t mask[32];
  for (int half = 0; half < 2; ++half) {
    for (int i = 0; i < 8; ++i) {
      const int pixel = i % 4;
      const int byte = low + i / 4;
      mask[16 * half + 2 * i] = static_cast<int8_t>(4 * pixel + byte);
      mask[16 * half + 2 * i + 1] = -1;
    }
  }
  return _mm256_load_si256(reinterpret_cast<const __m256i*>(mask));
}

KVO_TARGET_AVX2 __m256i gather_mask(bool second) {
  // The inverse of spread_mask: the 16-bit channel pair back into the bytes
  // of four pixels, the other bytes 0.
  const int low = second ? 2 : 0;
  alignas(32) int8_t mask[32];
  for (int half = 0; half < 2; ++half) {
    for (int i = 0; i < 16; ++i) {
      const int pixel = i / 4;
      const int byte = i % 4;
      mask[16 * half + i] =
          byte == low || byte == low + 1
              ? static_cast<int8_t>(2 * (4 * (byte - low) + pixel))
              : int8_t{-1};
    }
  }
  return _mm256_load_si256(reinterpret_cast<const __m256i*>(mask));
}

// Rows become columns: block[i] lane k <-> block[k] lane i.
KVO_BAND_STEP void transpose_8x8(__m256i* block) {
  __m256i pairs[8];
  for (int i = 0; i < 8; i += 2) {
    pairs[i] = _mm256_unpacklo_epi32(block[i], block[i + 1]);
    pairs[i + 1] = _mm256_unpackhi_epi32(block[i], block[i + 1]);
  }
  __m256i quads[8];
  for (int i = 0; i < 8; i += 4) {
    quads[i] = _mm256_unpacklo_epi64(pairs[i], pairs[i + 2]);
    quads[i + 1] = _mm256_unpackhi_epi64(pairs[i], pairs[i + 2]);
    quads[i + 2] = _mm256_unpacklo_epi64(pairs[i + 1], pairs[i + 3]);
    quads[i + 3] = _mm256_unpackhi_epi64(pairs[i + 1], pairs[i + 3]);
  }
  for (int i = 0; i < 4; ++i) {
    block[i] = _mm256_permute2x128_si256(quads[i], quads[i + 4], 0x20);
    block[i + 4] = _mm256_permute2x128_si256(quads[i], quads[i + 4], 0x31);
  }
}

struct Masks {
  __m256i spread_bg;
  __m256i spread_ra;
  __m256i gather_bg;
  __m256i gather_ra;
};

KVO_BAND_STEP Step unpack_step(const uint32_t* at, const Masks& masks) {
  const __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
  const __m256i second =
      _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 8));
  const __m256i bg0 = _mm256_shuffle_epi8(first, masks.spread_bg);
  const __m256i bg1 = _mm256_shuffle_epi8(second, masks.spread_bg);
  const __m256i ra0 = _mm256_shuffle_epi8(first, masks.spread_ra);
  const __m256i ra1 = _mm256_shuffle_epi8(second, masks.spread_ra);
  Step step;
  step.channel[0] = _mm256_unpacklo_epi64(bg0, bg1);
  step.channel[1] = _mm256_unpackhi_epi64(bg0, bg1);
  step.channel[2] = _mm256_unpacklo_epi64(ra0, ra1);
  step.hole = _mm256_cmpeq_epi16(_mm256_unpackhi_epi64(ra0, ra1),
                                 _mm256_setzero_si256());
  return step;
}

// The eight words of a step's half from its channels, over the words it
// was read from: alpha as it was, and transparent words whole.
KVO_BAND_STEP __m256i packed_half(__m256i bg, __m256i r, uint32_t* at,
                                  const Masks& masks) {
  const __m256i read =
      _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
  const __m256i alpha = _mm256_and_si256(
      read, _mm256_set1_epi32(static_cast<int>(kAlphaMask)));
  const __m256i channels =
      _mm256_or_si256(_mm256_shuffle_epi8(bg, masks.gather_bg),
                      _mm256_shuffle_epi8(r, masks.gather_ra));
  const __m256i hole = _mm256_cmpeq_epi32(alpha, _mm256_setzero_si256());
  return _mm256_blendv_epi8(_mm256_or_si256(channels, alpha), read, hole);
}

KVO_BAND_STEP void pack_step(uint32_t* at, const Step& step,
                             const Masks& masks) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i bg0 = _mm256_unpacklo_epi64(step.channel[0], step.channel[1]);
  const __m256i bg1 = _mm256_unpackhi_epi64(step.channel[0], step.channel[1]);
  const __m256i r0 = _mm256_unpacklo_epi64(step.channel[2], zero);
  const __m256i r1 = _mm256_unpackhi_epi64(step.channel[2], zero);
  const __m256i first = packed_half(bg0, r0, at, masks);
  const __m256i second = packed_half(bg1, r1, at + 8, masks);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), first);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(at + 8), second);
}

// Lane j of the result is lane j - 1 of v (j - 2 for kLanes 2), lane 0 is 0:
// what a row hands to the row below it.
template <int kLanes>
KVO_BAND_STEP __m256i lanes_up(__m256i v) {
  const __m256i lower = _mm256_permute2x128_si256(v, v, 0x08);
  return _mm256_alignr_epi8(v, lower, 16 - 2 * kLanes);
}

// sign(d) x ((|d| x weight + divisor / 2) >> log2(divisor)): the rounding
// multiply gives (|d| x c + 2^14) >> 15, which is that for c = weight x
// 2^(15 - log2(divisor)).
template <int kWeight, int kShift>
KVO_BAND_STEP __m256i share_of(__m256i error, __m256i magnitude) {
  static_assert(kWeight < (1 << kShift));
  const __m256i rounded = _mm256_mulhrs_epi16(
      magnitude, _mm256_set1_epi16(static_cast<int16_t>(kWeight << (15 - kShift))));
  return _mm256_sign_epi16(rounded, error);
}

// The share added to one channel of a step's pixels, clamped.
KVO_BAND_STEP void add_share(Step& step, int c, __m256i share) {
  const __m256i sum = _mm256_add_epi16(step.channel[c], share);
  step.channel[c] = _mm256_min_epi16(
      _mm256_max_epi16(sum, _mm256_setzero_si256()), _mm256_set1_epi16(255));
}

template <const DiffusionKernel& kKernel>
class Band {
 public:
  using Shape = BandShape<kKernel>;
  static constexpr int kLag = Shape::kLag;
  static constexpr int kShift = std::countr_zero(unsigned(kKernel.divisor));
  static_assert(Shape::kReach < kRing);

  KVO_TARGET_AVX2 static void work(uint32_t* pixels, const PictureSize& size,
                                   int32_t first_row,
                                   const DiffusionPlan& plan,
                                   uint32_t* scratch, RowEnd row_end,
                                   const Quantisers& quantisers) {
    const int32_t width = size.width;
    const int32_t rows = rows_of(size, first_row);
    const int32_t lanes_held =
        std::min(rows + Shape::kRowsBelow, size.height - first_row);
    const std::ptrdiff_t steps =
        std::ptrdiff_t{lanes_held - 1} * kLag + width + kRing;
    assert(static_cast<std::size_t>(steps) * kBandRows <=
           band_scratch_pixels(width));
    uint32_t* const band_pixels = pixels + std::ptrdiff_t{first_row} * width;
    copy_rows<true>(band_pixels, width, lanes_held, steps, scratch);

    const Masks masks{spread_mask(false), spread_mask(true), gather_mask(false),
                      gather_mask(true)};

    Step ring[kRing];
    for (int k = 0; k < kRing; ++k) {
      ring[k] = unpack_step(scratch + std::ptrdiff_t{k} * kBandRows, masks);
    }
    std::ptrdiff_t t = 0;
    for (int32_t j = 0; j < rows; ++j) {
      // Row j's last pixel is at step j x lag + width - 1.
      const std::ptrdiff_t row_done = std::ptrdiff_t{j} * kLag + width;
      while (t < row_done) {
        uint32_t* const at = scratch + t * kBandRows;
        if ((t & kRingMask) == 0 && t + kRing <= row_done) {
          eight_steps<0>(ring, at, quantisers, masks);
          t += kRing;
          continue;
        }
        // Single steps up to the next multiple of eight, or the row's end,
        // each through the slot of its own.
        switch (t & kRingMask) {
          case 0: step_at<0>(ring, at, quantisers, masks); break;
          case 1: step_at<1>(ring, at, quantisers, masks); break;
          case 2: step_at<2>(ring, at, quantisers, masks); break;
          case 3: step_at<3>(ring, at, quantisers, masks); break;
          case 4: step_at<4>(ring, at, quantisers, masks); break;
          case 5: step_at<5>(ring, at, quantisers, masks); break;
          case 6: step_at<6>(ring, at, quantisers, masks); break;
          default: step_at<7>(ring, at, quantisers, masks); break;
        }
        ++t;
      }
      if (row_end() && j + 1 < rows) {
        // The picture is as it was: redo the finished rows one by one.
        for (int32_t y = first_row; y <= first_row + j; ++y) {
          diffuse_row_avx2(pixels, size, y, 0, plan);
        }
        return;
      }
    }
    flush<0>(ring, scratch, t, steps, masks);
    copy_rows<false>(band_pixels, width, lanes_held, steps, scratch);
  }

  // The rows the band from first_row diffuses; the lanes after them hold
  // the rows below, which take shares only.
  static int32_t rows_of(const PictureSize& size, int32_t first_row) {
    return std::min(kBandRows - Shape::kRowsBelow, size.height - first_row);
  }

 private:
  // Steps t to t + 7 from slot 0 on, one after the other.
  template <int kSlot>
  KVO_BAND_STEP static void eight_steps(Step* ring, uint32_t* at,
                                        const Quantisers& quantisers,
                                        const Masks& masks) {
    if constexpr (kSlot < kRing) {
      step_at<kSlot>(ring, at, quantisers, masks);
      eight_steps<kSlot + 1>(ring, at + kBandRows, quantisers, masks);
    }
  }

  // Step t, at ring slot kSlot = t mod 8 and at `at` in the working rows:
  // diffused, written back, and its slot refilled with step t + 8.
  template <int kSlot>
  KVO_BAND_STEP static void step_at(Step* ring, uint32_t* at,
                                    const Quantisers& quantisers,
                                    const Masks& masks) {
    diffuse_step<kSlot>(ring, quantisers);
    pack_step(at, ring[kSlot], masks);
    ring[kSlot] = unpack_step(at + kRing * kBandRows, masks);
  }

  // Writes back the steps from t on still held in the ring, slot by slot.
  template <int kSlot>
  KVO_BAND_STEP static void flush(const Step* ring, uint32_t* scratch,
                                    std::ptrdiff_t t, std::ptrdiff_t steps,
                                    const Masks& masks) {
    if constexpr (kSlot < kRing) {
      const std::ptrdiff_t held = t + ((kSlot - t) & kRingMask);
      if (held < steps) {
        pack_step(scratch + held * kBandRows, ring[kSlot], masks);
      }
      flush<kSlot + 1>(ring, scratch, t, steps, masks);
    }
  }

  // The lanes whose pixels sit at places 8g to 8g + 7 of a step.
  static constexpr int lane_at(int group, int i) {
    return i < 4 ? 4 * group + i : 8 + 4 * group + (i - 4);
  }

  // True when the 8 x 8 block of steps t to t + 7 and lane group `group`
  // lies inside the rows: every lane holds a row and every column is in it.
  static bool block_inside(int group, std::ptrdiff_t t, int32_t width,
                           int32_t lanes_held) {
    const int last_lane = lane_at(group, 7);
    const int first_lane = lane_at(group, 0);
    return last_lane < lanes_held && t - std::ptrdiff_t{last_lane} * kLag >= 0 &&
           t - std::ptrdiff_t{first_lane} * kLag + 7 < width;
  }

  static std::ptrdiff_t column_of(int lane, std::ptrdiff_t t) {
    return t - std::ptrdiff_t{lane} * kLag;
  }

  // Copies the rows into the working rows, skewed, every place outside the
  // rows becoming a transparent 0 (kIntoBand), or back into the picture
  // from the places inside the rows.
  template <bool kIntoBand>
  KVO_TARGET_AVX2 static void copy_rows(uint32_t* rows, int32_t width,
                                        int32_t lanes_held,
                                        std::ptrdiff_t steps,
                                        uint32_t* scratch) {
    for (std::ptrdiff_t t = 0; t < steps; t += 8) {
      for (int group = 0; group < 2; ++group) {
        uint32_t* const band = scratch + t * kBandRows + 8 * group;
        if (t + 8 <= steps && block_inside(group, t, width, lanes_held)) {
          const auto row_at = [&](int i) {
            const int lane = lane_at(group, i);
            return reinterpret_cast<__m256i*>(
                rows + std::ptrdiff_t{lane} * width + column_of(lane, t));
          };
          const auto band_at = [&](int i) {
            return reinterpret_cast<__m256i*>(band + std::ptrdiff_t{i} *
                                                         kBandRows);
          };
          __m256i block[8];
          for (int i = 0; i < 8; ++i) {
            block[i] = _mm256_loadu_si256(kIntoBand ? row_at(i) : band_at(i));
          }
          transpose_8x8(block);
          for (int i = 0; i < 8; ++i) {
            _mm256_storeu_si256(kIntoBand ? band_at(i) : row_at(i), block[i]);
          }
          continue;
        }
        for (std::ptrdiff_t k = 0; k < 8 && t + k < steps; ++k) {
          for (int i = 0; i < 8; ++i) {
            const int lane = lane_at(group, i);
            const std::ptrdiff_t x = column_of(lane, t + k);
            const bool inside = lane < lanes_held && x >= 0 && x < width;
            uint32_t& place = band[k * kBandRows + i];
            if (kIntoBand) {
              place = inside ? rows[std::ptrdiff_t{lane} * width + x] : 0;
            } else if (inside) {
              rows[std::ptrdiff_t{lane} * width + x] = place;
            }
          }
        }
      }
    }
  }

  // Quantises the pixels of step t in the lanes that are quantised and hands
  // their errors on to the steps ahead.
  template <int kSlot>
  KVO_BAND_STEP static void diffuse_step(Step* ring, const Quantisers& quantisers) {
    Step& here = ring[kSlot];
    __m256i error[kChannels];
    __m256i magnitude[kChannels];
    for (int c = 0; c < kChannels; ++c) {
      const __m256i value = here.channel[c];
      error[c] = _mm256_and_si256(
          _mm256_sub_epi16(value, nearest_levels(quantisers, c, value)),
          _mm256_andnot_si256(here.hole, quantisers.quantised[c]));
      here.channel[c] = _mm256_sub_epi16(value, error[c]);
      magnitude[c] = _mm256_abs_epi16(error[c]);
    }
    hand_on<kSlot, 2>(ring, error, magnitude);
    hand_on<kSlot, 1>(ring, error, magnitude);
    hand_on<kSlot, 0>(ring, error, magnitude);
  }

  // The shares of the neighbours kDy rows down.
  template <int kSlot, int kDy>
  KVO_BAND_STEP static void hand_on(Step* ring, const __m256i* error,
                                      const __m256i* magnitude) {
    if constexpr (Shape::kRowsBelow >= kDy) {
      __m256i moved[kChannels];
      __m256i moved_magnitude[kChannels];
      for (int c = 0; c < kChannels; ++c) {
        if constexpr (kDy == 0) {
          moved[c] = error[c];
          moved_magnitude[c] = magnitude[c];
        } else {
          moved[c] = lanes_up<kDy>(error[c]);
          moved_magnitude[c] = lanes_up<kDy>(magnitude[c]);
        }
      }
      share_from<kSlot, 0, kDy>(ring, moved, moved_magnitude);
    }
  }

  // The shares of the neighbours kIndex on that lie kDy rows down, in the
  // kernel's order.
  template <int kSlot, std::size_t kIndex, int kDy>
  KVO_BAND_STEP static void share_from(Step* ring, const __m256i* error,
                                       const __m256i* magnitude) {
    if constexpr (kIndex < kKernel.neighbours.size()) {
      share_one<kSlot, kIndex, kDy>(ring, error, magnitude);
      share_from<kSlot, kIndex + 1, kDy>(ring, error, magnitude);
    }
  }

  template <int kSlot, std::size_t kIndex, int kDy>
  KVO_BAND_STEP static void share_one(Step* ring, const __m256i* error,
                                      const __m256i* magnitude) {
    constexpr DiffusionNeighbour n = kKernel.neighbours[kIndex];
    if constexpr (n.dy == kDy) {
      constexpr int ahead = n.dy * kLag + n.dx;
      Step& target = ring[(kSlot + ahead) & kRingMask];
      for (int c = 0; c < kChannels; ++c) {
        add_share(target, c, share_of<n.weight, kShift>(error[c], magnitude[c]));
      }
    }
  }
};

template <const DiffusionKernel& kKernel>
KVO_TARGET_AVX2 bool work_band_of(const DiffusionPlan& plan, uint32_t* pixels,
                                  const PictureSize& size, int32_t first_row,
                                  uint32_t* scratch, RowEnd row_end) {
  if (plan.kernel != &kKernel) return false;
  alignas(32) int16_t quantised_lanes[kBandRows];
  for (int j = 0; j < kBandRows; ++j) {
    quantised_lanes[j] = static_cast<int16_t>(
        j < Band<kKernel>::rows_of(size, first_row) ? -1 : 0);
  }
  Quantisers quantisers;
  build_quantisers(plan.tables,
                   _mm256_load_si256(
                       reinterpret_cast<const __m256i*>(quantised_lanes)),
                   quantisers);
  Band<kKernel>::work(pixels, size, first_row, plan, scratch, row_end,
                      quantisers);
  return true;
}

}  // namespace

bool band_fits_avx2(const DiffusionPlan& plan, int32_t width) {
  if (width > kWidestBandedRow) return false;
  if (plan.kernel != &kFloydSteinberg && plan.kernel != &kBurkes &&
      plan.kernel != &kSierraTwoRow && plan.kernel != &kAtkinson) {
    return false;
  }
  return quantisable(plan.tables.red) && quantisable(plan.tables.green) &&
         quantisable(plan.tables.blue);
}

KVO_TARGET_AVX2 void diffuse_band_avx2(uint32_t* pixels,
                                       const PictureSize& size,
                                       int32_t first_row,
                                       const DiffusionPlan& plan,
                                       uint32_t* scratch, RowEnd row_end) {
  const bool worked =
      work_band_of<kFloydSteinberg>(plan, pixels, size, first_row, scratch,
                                    row_end) ||
      work_band_of<kBurkes>(plan, pixels, size, first_row, scratch, row_end) ||
      work_band_of<kSierraTwoRow>(plan, pixels, size, first_row, scratch,
                                  row_end) ||
      work_band_of<kAtkinson>(plan, pixels, size, first_row, scratch, row_end);
  assert(worked);
  static_cast<void>(worked);
}

}  // namespace kvo

#endif
