// The bands of error diffusion in AVX2: thirty-two rows in the byte lanes of
// a vector, one vector for each of blue, green and red, so that one step
// advances every row of the band by one pixel.
//
// Row j of a band runs j x lag columns behind row 0: step t holds, for each
// lane j, the pixel at column t - j x lag of row j (a pixel outside the row
// is held as transparent, so that whatever it would take is dropped). Then
// every neighbour of a pixel lies a fixed number of steps ahead, in its own
// lane for the pixels of its row and one or two lanes up for the rows below,
// and the steps from t to t + 3 or t + 7 are held in registers, as a ring.
//
// Within a step, the shares for two rows below arrive first, then those for
// the row below, then those of the row itself: the order of the walk, for
// the rare step in which one pixel takes shares from two rows. The lag makes
// every other pair of shares arrive at one pixel in two different steps, in
// the walk's order too (diffusion_band_shape.h).
//
// A channel is held as its value less 128, a signed byte, so that adding a
// share and clamping the sum to 0..255 is one saturating signed add. An
// error is a signed byte (the bands take only levels whose errors fit), and
// each share is sign x ((|error| x weight + divisor / 2) / divisor), the
// rounding of the scalar share tables, looked up a nibble of |error| at a
// time.
//
// The steps are read from the picture eight at a time, a block, into planes
// of blue, green, red and alpha on the stack, worked there in whole blocks
// and written straight back, each block once finished. The band's working
// table keeps its pixels as they were read: a slice that stops inside the
// band puts back those written so far and redoes the finished rows one by
// one.
//
// The lanes past the band's last row hold the one or two rows below it,
// which take the band's shares but are not quantised; the lanes after those,
// past the picture's last row, hold transparent pixels.
#include "reduce/diffusion_bands.h"

#if KVO_HAVE_AVX2_KERNELS

#include <immintrin.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <numeric>

#include "frame/pixel_channels.h"
#include "reduce/diffusion_share.h"

namespace kvo {
namespace {

// Everything a step does is inlined into the loop over the steps, so that
// the ring is reached by constant slots only and the compiler is free to
// keep in registers what the next step needs.
#define KVO_BAND_STEP [[gnu::always_inline]] inline KVO_TARGET_AVX2
// The loops over channels, lanes and steps of a block unrolled, so that
// their vectors stay in registers and their offsets are constants.
#define KVO_UNROLL _Pragma("GCC unroll 16")

constexpr int kChannels = 3;
constexpr int kBlock = 8;  // steps moved between picture and band at once
constexpr int kBlockMask = kBlock - 1;

// A step in the working rows: the blue, green, red and alpha bytes of its
// 32 lanes, one plane after the other, the colours less 128.
constexpr int kPlaneBytes = kBandRows;
constexpr std::ptrdiff_t kStepBytes = 4 * kPlaneBytes;
static_assert(kStepBytes == kBandRows * sizeof(uint32_t));
constexpr int kAlphaPlane = 3;

// NearestLevel of a channel a 16-value block at a time: a block holds at
// most one change of level, at `threshold`, below which its values take
// `low` and from which on `high`. A table takes the bands when that holds
// for each block; a channel of 255 steps is its own level and is not
// quantised at all. Entries are indexed by the high nibble of the value
// less 128 (the block's number with its top bit flipped) and hold values
// less 128; `threshold` holds the change less 129, for a signed compare.
struct NibbleLevels {
  std::array<int8_t, 16> threshold;
  std::array<int8_t, 16> low;
  std::array<int8_t, 16> high;
};

int8_t less_128(int v) { return static_cast<int8_t>(v - 128); }

bool nibble_levels(const LevelTable& table, NibbleLevels& levels) {
  for (int block = 0; block < 16; ++block) {
    const auto n = static_cast<unsigned>(block ^ 8);
    const int first = 16 * block;
    const int low = table.nearest[static_cast<unsigned>(first)];
    const int high = table.nearest[static_cast<unsigned>(first + 15)];
    int change = first + 16;
    for (int v = first; v < first + 16; ++v) {
      const int level = table.nearest[static_cast<unsigned>(v)];
      if (level != low && change > v) change = v;
      if (level != (v < change ? low : high)) return false;
    }
    levels.low[n] = less_128(low);
    levels.high[n] = less_128(high);
    levels.threshold[n] = less_128(std::min(change, 255) - 1);
  }
  return true;
}

// A channel whose errors fit a signed byte, levelled by nibbles or not at
// all (0 steps, every value levelled to 0, goes row by row).
bool quantisable(const LevelTable& table) {
  if (table.steps == 255) return true;
  for (int v = 0; v < 256; ++v) {
    const int error = v - table.nearest[static_cast<unsigned>(v)];
    if (error > 127 || error < -127) return false;
  }
  NibbleLevels levels;
  return nibble_levels(table, levels);
}

KVO_TARGET_AVX2 __m256i both_halves(const std::array<int8_t, 16>& bytes) {
  return _mm256_broadcastsi128_si256(
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.data())));
}

struct Quantisers {
  __m256i threshold[kChannels];  // blue, green, red
  __m256i low[kChannels];
  __m256i high[kChannels];
  __m256i quantised[kChannels];  // the lanes quantised, by channel
};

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
    NibbleLevels levels{};
    const bool fits = identity || nibble_levels(table, levels);
    assert(fits);
    static_cast<void>(fits);
    quantisers.threshold[c] = both_halves(levels.threshold);
    quantisers.low[c] = both_halves(levels.low);
    quantisers.high[c] = both_halves(levels.high);
  }
}

KVO_BAND_STEP __m256i low_nibbles(__m256i v) {
  return _mm256_and_si256(v, _mm256_set1_epi8(0x0F));
}

KVO_BAND_STEP __m256i high_nibbles(__m256i v) {
  return low_nibbles(_mm256_srli_epi16(v, 4));
}

// The level of each lane, less 128.
KVO_BAND_STEP __m256i nearest_levels(const Quantisers& quantisers, int c,
                                     __m256i value) {
  const __m256i block = high_nibbles(value);
  const __m256i above = _mm256_cmpgt_epi8(
      value, _mm256_shuffle_epi8(quantisers.threshold[c], block));
  return _mm256_blendv_epi8(_mm256_shuffle_epi8(quantisers.low[c], block),
                            _mm256_shuffle_epi8(quantisers.high[c], block),
                            above);
}

// One neighbour's share of a magnitude m = 16h + l of at most 127, for the
// weight over the divisor in lowest terms, kWeight / 2^kShift with kShift at
// most 4: (m x w + 2^(s-1)) >> s = h x w x 2^(4-s) + ((l x w + 2^(s-1)) >> s).
struct ShareNibbles {
  std::array<int8_t, 16> high;
  std::array<int8_t, 16> low;
};

constexpr ShareNibbles share_nibbles(int weight, int divisor) {
  while (weight % 2 == 0 && divisor % 2 == 0) {
    weight /= 2;
    divisor /= 2;
  }
  ShareNibbles nibbles{};
  KVO_UNROLL
  for (int i = 0; i < 16; ++i) {
    nibbles.high[static_cast<unsigned>(i)] =
        static_cast<int8_t>(i * weight * 16 / divisor);
    nibbles.low[static_cast<unsigned>(i)] =
        static_cast<int8_t>((i * weight + divisor / 2) / divisor);
  }
  return nibbles;
}

// The nibbles give the scalar rule's share for every error of -127 to 127.
constexpr bool shares_match(int weight, int divisor) {
  if (divisor / std::gcd(weight, divisor) > 16) return false;
  const ShareNibbles nibbles = share_nibbles(weight, divisor);
  for (int m = 0; m < 128; ++m) {
    const int share = nibbles.high[static_cast<unsigned>(m / 16)] +
                      nibbles.low[static_cast<unsigned>(m % 16)];
    if (share > 127 || share != diffusion_share(m, weight, divisor, 256) ||
        -share != diffusion_share(-m, weight, divisor, 256)) {
      return false;
    }
  }
  return true;
}

constexpr bool kernel_shares_match(const DiffusionKernel& kernel) {
  for (const DiffusionNeighbour& n : kernel.neighbours) {
    if (!shares_match(n.weight, kernel.divisor)) return false;
  }
  return true;
}

static_assert(kernel_shares_match(kFloydSteinberg));
static_assert(kernel_shares_match(kBurkes));
static_assert(kernel_shares_match(kSierraTwoRow));
static_assert(kernel_shares_match(kAtkinson));

// The error of one channel: its magnitude, whose low nibble is all a byte
// shuffle reads of it, the magnitude's high nibble, and the error itself for
// its sign.
struct Error {
  __m256i high;
  __m256i magnitude;
  __m256i sign;
};

template <int kWeight, int kDivisor>
KVO_BAND_STEP __m256i share_of(const Error& error) {
  static constexpr ShareNibbles kNibbles = share_nibbles(kWeight, kDivisor);
  const __m256i low =
      _mm256_shuffle_epi8(both_halves(kNibbles.low), error.magnitude);
  __m256i high = error.high;
  if constexpr (kNibbles.high[1] != 1) {
    high = _mm256_shuffle_epi8(both_halves(kNibbles.high), high);
  }
  return _mm256_sign_epi8(_mm256_add_epi8(high, low), error.sign);
}

// Lane j of the result is lane j - kLanes of v, the first lanes 0: what a
// row hands to the row kLanes below it.
template <int kLanes>
KVO_BAND_STEP __m256i lanes_up(__m256i v) {
  const __m256i lower = _mm256_permute2x128_si256(v, v, 0x08);
  return _mm256_alignr_epi8(v, lower, 16 - kLanes);
}

struct Step {
  __m256i channel[kChannels];  // less 128
};

KVO_BAND_STEP Step load_step(const uint8_t* at) {
  Step step;
  KVO_UNROLL
  for (int c = 0; c < kChannels; ++c) {
    step.channel[c] = _mm256_loadu_si256(
        reinterpret_cast<const __m256i*>(at + c * kPlaneBytes));
  }
  return step;
}

KVO_BAND_STEP __m256i holes_of(const uint8_t* at) {
  return _mm256_cmpeq_epi8(
      _mm256_loadu_si256(reinterpret_cast<const __m256i*>(
          at + kAlphaPlane * kPlaneBytes)),
      _mm256_setzero_si256());
}

// A step finished over the step as it was read, at `at`: holes as they
// were, whatever shares they collected dropped, and alpha as it is.
KVO_BAND_STEP void finish_step(const Step& step, uint8_t* at, __m256i hole) {
  KVO_UNROLL
  for (int c = 0; c < kChannels; ++c) {
    auto* const plane = reinterpret_cast<__m256i*>(at + c * kPlaneBytes);
    _mm256_storeu_si256(plane, _mm256_blendv_epi8(step.channel[c],
                                                  _mm256_loadu_si256(plane),
                                                  hole));
  }
}

// One stage of the transpose: the units of kBytes bytes of each pair of
// vectors interleaved, the low halves into to[i], the high into to[i + 8].
template <int kBytes>
KVO_BAND_STEP void interleave_pairs(const __m256i* from, __m256i* to) {
  KVO_UNROLL
  for (int i = 0; i < 8; ++i) {
    const __m256i a = from[2 * i];
    const __m256i b = from[2 * i + 1];
    if constexpr (kBytes == 1) {
      to[i] = _mm256_unpacklo_epi8(a, b);
      to[i + 8] = _mm256_unpackhi_epi8(a, b);
    } else if constexpr (kBytes == 2) {
      to[i] = _mm256_unpacklo_epi16(a, b);
      to[i + 8] = _mm256_unpackhi_epi16(a, b);
    } else if constexpr (kBytes == 4) {
      to[i] = _mm256_unpacklo_epi32(a, b);
      to[i + 8] = _mm256_unpackhi_epi32(a, b);
    } else {
      to[i] = _mm256_unpacklo_epi64(a, b);
      to[i + 8] = _mm256_unpackhi_epi64(a, b);
    }
  }
}

// Rows become columns in each 128-bit half: in[r] byte k <-> out[i] byte r
// for the column k whose four bits are those of i reversed.
KVO_BAND_STEP void transpose_16x16(__m256i* v) {
  __m256i t[16];
  interleave_pairs<1>(v, t);
  interleave_pairs<2>(t, v);
  interleave_pairs<4>(v, t);
  interleave_pairs<8>(t, v);
}

constexpr int reversed_nibble(int i) {
  return ((i & 1) << 3) | ((i & 2) << 1) | ((i & 4) >> 1) | ((i & 8) >> 3);
}

// The colours less 128 and back: alpha as it is.
KVO_BAND_STEP __m256i flip_colours(__m256i pixels) {
  return _mm256_xor_si256(pixels, _mm256_set1_epi32(0x00808080));
}

// Where a band's lanes lie in the picture.
struct BandRows {
  uint32_t* rows;  // the band's first row
  int32_t width;
  int lanes_held;
  int lag;

  std::ptrdiff_t column_of(int lane, std::ptrdiff_t t) const {
    return t - std::ptrdiff_t{lane} * lag;
  }
  uint32_t* at(int lane, std::ptrdiff_t column) const {
    return rows + std::ptrdiff_t{lane} * width + column;
  }
  // Every lane holds a row and the eight columns from step t lie in it.
  bool block_inside(std::ptrdiff_t t) const {
    return lanes_held == kBandRows && column_of(kBandRows - 1, t) >= 0 &&
           t + kBlock <= width;
  }
  bool inside(int lane, std::ptrdiff_t column) const {
    return lane < lanes_held && column >= 0 && column < width;
  }
  // The eight columns from `column` all lie in the lane's row.
  bool eight_inside(int lane, std::ptrdiff_t column) const {
    return lane < lanes_held && column >= 0 && column + kBlock <= width;
  }
};

// How far ahead of the block read each lane of the picture is fetched.
constexpr std::ptrdiff_t kPrefetchColumns = 64;

KVO_BAND_STEP __m256i read_eight(const BandRows& band, int lane,
                                 std::ptrdiff_t t) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(
      band.at(lane, band.column_of(lane, t))));
}

// Where a lane's eight places from step t lie against its row, for a row
// of at least eight pixels: the eight pixels of the row read or written
// (from its first or up to its last), the place each of them takes or comes
// from (place i holds pixel i + shift of them), and which places lie in the
// row.
struct LaneEnd {
  std::ptrdiff_t first;
  __m256i shift;
  __m256i inside;
};

KVO_BAND_STEP LaneEnd lane_end(const BandRows& band, std::ptrdiff_t column) {
  const std::ptrdiff_t first = column < 0 ? 0 : band.width - kBlock;
  const __m256i place = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i at = _mm256_add_epi32(
      place, _mm256_set1_epi32(static_cast<int>(column)));
  const __m256i inside = _mm256_andnot_si256(
      _mm256_cmpgt_epi32(_mm256_setzero_si256(), at),
      _mm256_cmpgt_epi32(_mm256_set1_epi32(band.width), at));
  return {first,
          _mm256_sub_epi32(at, _mm256_set1_epi32(static_cast<int>(first))),
          inside};
}

// Eight pixels of a lane from step t, transparent 0 outside its row.
KVO_TARGET_AVX2 __m256i read_lane(const BandRows& band, int lane,
                                  std::ptrdiff_t t) {
  const std::ptrdiff_t column = band.column_of(lane, t);
  if (lane >= band.lanes_held || column >= band.width || column <= -kBlock) {
    return _mm256_setzero_si256();
  }
  if (band.eight_inside(lane, column)) return read_eight(band, lane, t);
  if (band.width >= kBlock) {
    const LaneEnd end = lane_end(band, column);
    const __m256i pixels = _mm256_loadu_si256(
        reinterpret_cast<const __m256i*>(band.at(lane, end.first)));
    return _mm256_and_si256(_mm256_permutevar8x32_epi32(pixels, end.shift),
                            end.inside);
  }
  alignas(32) uint32_t pixels[kBlock] = {};
  for (int i = 0; i < kBlock; ++i) {
    if (band.inside(lane, column + i)) pixels[i] = *band.at(lane, column + i);
  }
  return _mm256_load_si256(reinterpret_cast<const __m256i*>(pixels));
}

KVO_TARGET_AVX2 void write_lane(const BandRows& band, int lane,
                                std::ptrdiff_t t, __m256i pixels) {
  const std::ptrdiff_t column = band.column_of(lane, t);
  if (lane >= band.lanes_held || column >= band.width || column <= -kBlock) {
    return;
  }
  if (band.eight_inside(lane, column)) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(band.at(lane, column)),
                        pixels);
    return;
  }
  if (band.width >= kBlock) {
    // The row's pixel first + k comes from place k + first - column; the
    // row's pixels that no place holds are left as they are.
    const std::ptrdiff_t first = column < 0 ? 0 : band.width - kBlock;
    const __m256i back =
        _mm256_add_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7),
                         _mm256_set1_epi32(static_cast<int>(first - column)));
    const __m256i held = _mm256_andnot_si256(
        _mm256_cmpgt_epi32(_mm256_setzero_si256(), back),
        _mm256_cmpgt_epi32(_mm256_set1_epi32(kBlock), back));
    _mm256_maskstore_epi32(reinterpret_cast<int*>(band.at(lane, first)), held,
                           _mm256_permutevar8x32_epi32(pixels, back));
    return;
  }
  alignas(32) uint32_t words[kBlock];
  _mm256_store_si256(reinterpret_cast<__m256i*>(words), pixels);
  for (int i = 0; i < kBlock; ++i) {
    if (band.inside(lane, column + i)) *band.at(lane, column + i) = words[i];
  }
}

// The byte of column k of a transposed half: step k / 4 of the half's four,
// plane k % 4.
constexpr std::ptrdiff_t plane_offset(int half, int k) {
  return (4 * half + k / 4) * kStepBytes + (k % 4) * kPlaneBytes;
}

// The eight steps from t out of the picture into `to`, channel by channel,
// and as they are into `kept` (lane after lane, eight pixels each), past
// the caches: they are read again only when a slice stops inside the band.
KVO_TARGET_AVX2 void read_block(const BandRows& band, std::ptrdiff_t t,
                                uint8_t* to, uint32_t* kept) {
  const bool inside = band.block_inside(t);
  // Lane i's pixels at step t lie i x (width - lag) pixels after lane 0's.
  const std::ptrdiff_t stride = std::ptrdiff_t{band.width} - band.lag;
  // Thirty-two rows read side by side are more streams than the processor
  // follows on its own: each is fetched ahead by hand, every other block (a
  // lane's eight pixels are half a cache line).
  if (inside && (t & kBlock) == 0 && t + kPrefetchColumns < band.width) {
    const uint32_t* const ahead = band.rows + t + kPrefetchColumns;
    KVO_UNROLL
    for (int i = 0; i < kBandRows; ++i) {
      _mm_prefetch(reinterpret_cast<const char*>(ahead + i * stride),
                   _MM_HINT_T0);
    }
  }
  KVO_UNROLL
  for (int group = 0; group < 2; ++group) {
    __m256i v[16];
    if (inside) {
      const uint32_t* const first = band.rows + t + 16 * group * stride;
      KVO_UNROLL
      for (int i = 0; i < 16; ++i) {
        v[i] = _mm256_loadu_si256(
            reinterpret_cast<const __m256i*>(first + i * stride));
      }
    } else {
      for (int i = 0; i < 16; ++i) v[i] = read_lane(band, 16 * group + i, t);
    }
    KVO_UNROLL
    for (int i = 0; i < 16; ++i) {
      _mm256_stream_si256(
          reinterpret_cast<__m256i*>(kept + (16 * group + i) * kBlock), v[i]);
      v[i] = flip_colours(v[i]);
    }
    transpose_16x16(v);
    KVO_UNROLL
    for (int i = 0; i < 16; ++i) {
      const int k = reversed_nibble(i);
      uint8_t* const lanes = to + 16 * group;
      _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes + plane_offset(0, k)),
                      _mm256_castsi256_si128(v[i]));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes + plane_offset(1, k)),
                      _mm256_extracti128_si256(v[i], 1));
    }
  }
}

// The eight steps from t in `from` back into the picture.
KVO_TARGET_AVX2 void write_block(const BandRows& band, std::ptrdiff_t t,
                                 const uint8_t* from) {
  const bool inside = band.block_inside(t);
  // Read once: the stores below may alias the band's numbers.
  uint32_t* const rows = band.rows;
  const std::ptrdiff_t stride = std::ptrdiff_t{band.width} - band.lag;
  const int lanes_held = band.lanes_held;
  KVO_UNROLL
  for (int group = 0; group < 2; ++group) {
    if (16 * group >= lanes_held) return;
    const uint8_t* const lanes = from + 16 * group;
    __m256i v[16];
    KVO_UNROLL
    for (int k = 0; k < 16; ++k) {
      v[k] = _mm256_inserti128_si256(
          _mm256_castsi128_si256(_mm_loadu_si128(
              reinterpret_cast<const __m128i*>(lanes + plane_offset(0, k)))),
          _mm_loadu_si128(
              reinterpret_cast<const __m128i*>(lanes + plane_offset(1, k))),
          1);
    }
    transpose_16x16(v);
    if (inside) {
      uint32_t* const first = rows + t + 16 * group * stride;
      KVO_UNROLL
      for (int i = 0; i < 16; ++i) {
        _mm256_storeu_si256(
            reinterpret_cast<__m256i*>(first + reversed_nibble(i) * stride),
            flip_colours(v[i]));
      }
    } else {
      for (int i = 0; i < 16; ++i) {
        write_lane(band, 16 * group + reversed_nibble(i), t,
                   flip_colours(v[i]));
      }
    }
  }
}

// The blocks before step `end` back into the picture as they were read.
KVO_TARGET_AVX2 void restore(const BandRows& band, std::ptrdiff_t end,
                             const uint32_t* kept) {
  for (std::ptrdiff_t t = 0; t < end; t += kBlock) {
    for (int lane = 0; lane < band.lanes_held; ++lane) {
      write_lane(band, lane, t,
                 _mm256_load_si256(reinterpret_cast<const __m256i*>(
                     kept + t * kBandRows + lane * kBlock)));
    }
  }
}

template <const DiffusionKernel& kKernel>
class Band {
 public:
  using Shape = BandShape<kKernel>;
  static constexpr int kLag = Shape::kLag;
  // The steps held in registers, t to t + kRing - 1: as few as the shares'
  // reach allows, to spare registers.
  static constexpr int kRing = std::bit_ceil(unsigned(Shape::kReach + 1));
  static constexpr int kRingMask = kRing - 1;
  static_assert(kRing <= kBlock);
  static_assert(Shape::kRowsBelow * kLag < kRing);

  KVO_TARGET_AVX2 static void work(uint32_t* pixels, const PictureSize& size,
                                   int32_t first_row,
                                   const DiffusionPlan& plan,
                                   uint32_t* scratch, RowEnd row_end,
                                   const Quantisers& quantisers) {
    const int32_t width = size.width;
    const int32_t rows = rows_of(size, first_row);
    const BandRows band{
        pixels + std::ptrdiff_t{first_row} * width, width,
        std::min(rows + Shape::kRowsBelow, size.height - first_row), kLag};
    const std::ptrdiff_t steps =
        std::ptrdiff_t{band.lanes_held - 1} * kLag + width;
    assert(static_cast<std::size_t>(steps + 2 * kBlock - 1) * kBandRows + 15 <=
           band_scratch_pixels(width));
    // The band's pixels as they were, for a slice that stops inside it.
    // From a cache line on, so that the stream stores fill whole lines.
    constexpr std::uintptr_t kLine = 64;
    uint32_t* const kept =
        scratch + (kLine - reinterpret_cast<std::uintptr_t>(scratch) % kLine) %
                      kLine / sizeof(uint32_t);
    // Two blocks of steps, channel by channel: the block worked and the one
    // after it. A step is finished in place.
    alignas(32) uint8_t planes[2 * kBlock * kStepBytes];
    const auto block_at = [&](std::ptrdiff_t block) {
      return planes + ((block / kBlock) & 1) * kBlock * kStepBytes;
    };

    read_block(band, 0, block_at(0), kept);
    Step ring[kRing];
    KVO_UNROLL
    for (int k = 0; k < kRing; ++k) {
      ring[k] = load_step(planes + k * kStepBytes);
    }
    // Whole blocks of steps, and after each the ends of the rows finished in
    // it, in row order. Steps past a row's end are its row's transparent
    // places and the next rows' pixels, which a stop puts back.
    std::ptrdiff_t t = 0;
    int32_t j = 0;  // the first row not finished
    while (j < rows) {
      uint8_t* const here = block_at(t);
      uint8_t* const next = block_at(t + kBlock);
      read_block(band, t + kBlock, next, kept + (t + kBlock) * kBandRows);
      eight_steps(ring, here, next, quantisers);
      write_block(band, t, here);
      t += kBlock;
      // Row j's last pixel is at step j x lag + width - 1.
      for (; j < rows && std::ptrdiff_t{j} * kLag + width <= t; ++j) {
        if (row_end() && j + 1 < rows) {
          // Put back what the band wrote, then redo the finished rows one
          // by one.
          restore(band, t, kept);
          for (int32_t y = first_row; y <= first_row + j; ++y) {
            diffuse_row_avx2(pixels, size, y, 0, plan);
          }
          return;
        }
      }
    }
    // The rows below are left with the steps still in the ring: every share
    // has arrived.
    for (std::ptrdiff_t s = t; s < steps; ++s) {
      uint8_t* const at =
          block_at(s) + (s & kBlockMask) * kStepBytes;
      finish_step(ring[s & kRingMask], at, holes_of(at));
    }
    if (t < steps) write_block(band, t, block_at(t));
  }

  // The rows the band from first_row diffuses; the lanes after them hold
  // the rows below, which take shares only.
  static int32_t rows_of(const PictureSize& size, int32_t first_row) {
    return std::min(kBandRows - Shape::kRowsBelow, size.height - first_row);
  }

 private:
  // The steps of a block. The channels do not meet: with a ring of eight
  // steps, a channel at a time, so that one channel's ring stays in
  // registers through the block; with a ring of four, step by step, so that
  // the three channels' serial chains overlap.
  static constexpr bool kChannelAtATime = kRing > 4;

  KVO_BAND_STEP static void eight_steps(Step* ring, uint8_t* here,
                                        const uint8_t* next,
                                        const Quantisers& quantisers) {
    if constexpr (kChannelAtATime) {
      KVO_UNROLL
      for (int c = 0; c < kChannels; ++c) {
        steps_from<0>(ring, c, c + 1, here, next, quantisers);
      }
    } else {
      steps_from<0>(ring, 0, kChannels, here, next, quantisers);
    }
  }

  // Channels first_channel to end_channel - 1 of the steps of a block from
  // place kPlace on.
  template <int kPlace>
  KVO_BAND_STEP static void steps_from(Step* ring, int first_channel,
                                       int end_channel, uint8_t* here,
                                       const uint8_t* next,
                                       const Quantisers& quantisers) {
    if constexpr (kPlace < kBlock) {
      KVO_UNROLL
      for (int c = first_channel; c < end_channel; ++c) {
        step_at<kPlace>(ring, c, here, next, quantisers);
      }
      steps_from<kPlace + 1>(ring, first_channel, end_channel, here, next,
                             quantisers);
    }
  }

  // Channel c of the step at place kPlace of the block `here`, at ring slot
  // kPlace mod kRing: diffused, finished in place, and its slot refilled
  // with the step kRing on, from `here` or the block after it, `next`.
  template <int kPlace>
  KVO_BAND_STEP static void step_at(Step* ring, int c, uint8_t* here,
                                    const uint8_t* next,
                                    const Quantisers& quantisers) {
    constexpr int kSlot = kPlace & kRingMask;
    constexpr int kAhead = kPlace + kRing;
    uint8_t* const at = here + kPlace * kStepBytes;
    const __m256i hole = holes_of(at);
    diffuse_channel<kSlot>(ring, c, hole, quantisers);
    auto* const plane = reinterpret_cast<__m256i*>(at + c * kPlaneBytes);
    _mm256_storeu_si256(plane,
                        _mm256_blendv_epi8(ring[kSlot].channel[c],
                                           _mm256_loadu_si256(plane), hole));
    const uint8_t* const ahead = kAhead < kBlock
                                     ? here + kAhead * kStepBytes
                                     : next + (kAhead - kBlock) * kStepBytes;
    ring[kSlot].channel[c] = _mm256_loadu_si256(
        reinterpret_cast<const __m256i*>(ahead + c * kPlaneBytes));
  }

  // Quantises channel c of the pixels of step t in the lanes that are
  // quantised and hands its errors on to the steps ahead.
  template <int kSlot>
  KVO_BAND_STEP static void diffuse_channel(Step* ring, int c, __m256i hole,
                                            const Quantisers& quantisers) {
    Step& here = ring[kSlot];
    const __m256i value = here.channel[c];
    const __m256i level = nearest_levels(quantisers, c, value);
    const __m256i kept = _mm256_and_si256(
        _mm256_sub_epi8(value, level),
        _mm256_andnot_si256(hole, quantisers.quantised[c]));
    const __m256i magnitude = _mm256_abs_epi8(kept);
    const Error error{high_nibbles(magnitude), magnitude, kept};
    here.channel[c] = _mm256_sub_epi8(value, kept);
    hand_on<kSlot, 2>(ring, c, error);
    hand_on<kSlot, 1>(ring, c, error);
    hand_on<kSlot, 0>(ring, c, error);
  }

  // The shares of the neighbours kDy rows down, in the kernel's order, each
  // formed in the pixel's own lane and moved kDy lanes up. Shares of one
  // weight are the same vector, formed and moved once however many
  // neighbours take them: the compiler merges the repeated steps.
  template <int kSlot, int kDy, std::size_t kIndex = 0>
  KVO_BAND_STEP static void hand_on(Step* ring, int c, const Error& error) {
    if constexpr (kIndex < kKernel.neighbours.size()) {
      constexpr DiffusionNeighbour n = kKernel.neighbours[kIndex];
      if constexpr (n.dy == kDy) {
        constexpr int ahead = n.dy * kLag + n.dx;
        Step& target = ring[(kSlot + ahead) & kRingMask];
        __m256i share = share_of<n.weight, kKernel.divisor>(error);
        if constexpr (kDy > 0) share = lanes_up<kDy>(share);
        target.channel[c] = _mm256_adds_epi8(target.channel[c], share);
      }
      hand_on<kSlot, kDy, kIndex + 1>(ring, c, error);
    }
  }
};

template <const DiffusionKernel& kKernel>
KVO_TARGET_AVX2 bool work_band_of(const DiffusionPlan& plan, uint32_t* pixels,
                                  const PictureSize& size, int32_t first_row,
                                  uint32_t* scratch, RowEnd row_end) {
  if (plan.kernel != &kKernel) return false;
  alignas(32) int8_t quantised_lanes[kBandRows];
  for (int j = 0; j < kBandRows; ++j) {
    quantised_lanes[j] = static_cast<int8_t>(
        j < Band<kKernel>::rows_of(size, first_row) ? -1 : 0);
  }
  Quantisers quantisers;
  build_quantisers(plan.tables,
                   _mm256_loadu_si256(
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
