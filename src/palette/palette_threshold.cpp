/*
 * Dithers 32-bit pixels in place to a palette of 1 to 256 colours, moving each pixel's channels by
 * steps that depend on its position before the nearest entry is sought. Three offset classes
 * supply those steps from a matrix, a noise texture or a hash, and share one shape, prepare once
 * and then fill per stretch, so that threshold_walk serves them all. A call is checked first, then
 * its tables are allocated, and then each stretch of a row goes through fill, the threshold kernel
 * and the resolve kernel. Steps take nothing from neighbouring pixels, so a call resumed at
 * `start` with the same arguments continues the same pattern.
 */
#include "palette/palette_threshold.h"

#include <algorithm>
#include <optional>

#include "frame/argument_checks.h"
#include "frame/slice_walk.h"
#include "kvoDither.h"
#include "palette/noise_steps.h"
#include "palette/threshold_offsets.h"

namespace kvo {

// Key i comes from pixel i and its own pair of steps alone, so a row may be cut into stretches at
// any column without changing a key. The pixels are only read here; the resolve pass is the one
// given them to write.
void threshold_pass_scalar(const uint32_t* pixels, ThresholdSteps steps,
                           uint32_t* keys, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    keys[i] = stepped_key(pixels[i], steps.up[i], steps.down[i]);
  }
}

const PaletteThresholdKernels kPaletteThresholdScalar = {
    &threshold_pass_scalar, &resolve_threshold_keys<nearest_in_list>};

namespace {

// The offsets of an ordered dither: one matrix value for all three channels.
// Small matrices have every cell's steps worked out once a call, each row's
// ups and then its downs laid out from its first cell on for the row and a
// stretch more, so that a stretch reads its steps where they lie.
class MatrixOffsets {
 public:
  // The extra kThresholdStretch entries let a stretch start at any cell and run on without
  // wrapping: the last index read is at most (width - 1) + (kThresholdStretch - 1), which is below
  // span_.
  MatrixOffsets(const int32_t* matrix, PictureSize tile, int32_t spread)
      : matrix_(matrix),
        tile_(tile),
        spread_(spread),
        span_(int64_t{tile.width} + kThresholdStretch) {}

  // False when the table of a small matrix cannot be allocated.
  bool prepare(const WorkingMemory& memory) {
    // Widened before multiplying, so that a large matrix cannot overflow 32 bits. Going over the
    // limit is no failure: table_ stays null, and fill then works the steps out cell by cell.
    const int64_t entries = int64_t{tile_.height} * span_;
    if (entries > kMostTabledEntries) return true;
    // Twice the entries, since each row holds its ups and then its downs. The loops below write
    // every word, so the table need not start zeroed.
    table_ = allocate_working_table<uint32_t>(memory,
                                              2 * static_cast<size_t>(entries));
    if (!table_) return false;
    for (int64_t row = 0; row < tile_.height; ++row) {
      uint32_t* up = &table_[static_cast<size_t>(2 * row * span_)];
      uint32_t* down = up + span_;
      for (int64_t k = 0; k < span_; ++k) {
        if (k < tile_.width) {
          const ChannelSteps steps = steps_of(matrix_[row * tile_.width + k]);
          up[k] = steps.up;
          down[k] = steps.down;
        } else {
          // Must run in ascending k: where the tile is narrower than a stretch, the source can
          // itself be a copied entry. With a width of 4, up[9] takes up[5], which took up[1].
          up[k] = up[k - tile_.width];
          down[k] = down[k - tile_.width];
        }
      }
    }
    return true;
  }

  // The pointers returned lead into table_ or into `stretch`, so they hold only until the next
  // fill on the same stretch. The tile repeats from the picture's origin: for an 8 by 8 matrix,
  // row 10 and column 19 give row 2, cell 3, whose ups start at 4 * span_ + 3 and whose downs lie
  // span_ further on.
  ThresholdSteps fill(int32_t row, int32_t column, int32_t count,
                      ThresholdStretch& stretch) const {
    const int64_t tile_row = row % tile_.height;
    int32_t cell = column % tile_.width;
    if (table_) {
      const uint32_t* up =
          &table_[static_cast<size_t>(2 * tile_row * span_ + cell)];
      return {up, up + span_};
    }
    for (int32_t i = 0; i < count; ++i) {
      const auto k = static_cast<unsigned>(i);
      const ChannelSteps steps = steps_of(matrix_[tile_row * tile_.width + cell]);
      stretch.up[k] = steps.up;
      stretch.down[k] = steps.down;
      if (++cell == tile_.width) cell = 0;
    }
    return {stretch.up.data(), stretch.down.data()};
  }

 private:
  ChannelSteps steps_of(int32_t m) const {
    const int32_t offset = matrix_offset(m, tile_.pixel_count(), spread_);
    return channel_steps(offset, offset, offset);
  }

  const int32_t* matrix_;
  PictureSize tile_;
  int32_t spread_;
  int64_t span_;  // a row's entries of ups or downs in the table
  // Null when the matrix is too large to be tabled, which is what fill tests to choose its path.
  WorkingTable<uint32_t> table_;
};

// The offsets of a blue-noise dither: each channel from the same channel of
// the texel under the pixel.
class TextureOffsets {
 public:
  TextureOffsets(const uint32_t* noise, PictureSize tile, int32_t spread)
      : noise_(noise),
        tile_(tile),
        table_(byte_offset_table(spread)),
        kernels_(&choose_kernels(kNoiseStepsFamily)) {}

  // Nothing to allocate; it is here because threshold_walk calls prepare on whichever offsets it
  // is given.
  bool prepare(const WorkingMemory&) { return true; }

  // The texels under the stretch, read in place where the tile's row holds
  // them all, else laid out in up first, the row repeated.
  ThresholdSteps fill(int32_t row, int32_t column, int32_t count,
                      ThresholdStretch& stretch) const {
    const uint32_t* tile_row =
        noise_ + int64_t{row % tile_.height} * tile_.width;
    const int32_t cell = column % tile_.width;
    const uint32_t* texels = tile_row + cell;
    // The stretch runs past the end of the tile's row. With a width of 64, cell 60 and a count of
    // 100, it lays out 4 texels, then a whole row of 64, then the last 32.
    if (count > tile_.width - cell) {
      int32_t laid = std::min(count, tile_.width - cell);
      std::copy_n(texels, laid, stretch.up.begin());
      for (; laid < count; laid += tile_.width) {
        std::copy_n(tile_row, std::min(count - laid, tile_.width),
                    stretch.up.begin() + laid);
      }
      texels = stretch.up.data();
    }
    // `texels` may be stretch.up itself, so a steps kernel has to accept its input and its ups in
    // the same place.
    kernels_->steps(texels, count, table_, stretch.up.data(),
                    stretch.down.data());
    return {stretch.up.data(), stretch.down.data()};
  }

 private:
  const uint32_t* noise_;
  PictureSize tile_;
  ByteOffsetTable table_;
  const NoiseStepKernels* kernels_;
};

// The offsets of the random dither: the noise bytes hashed from the seed and
// the pixel's index, so that they depend on nothing else.
class HashedOffsets {
 public:
  HashedOffsets(uint32_t seed, int32_t width, int32_t spread)
      : seed_(seed),
        width_(width),
        table_(byte_offset_table(spread)),
        kernels_(&choose_kernels(kNoiseStepsFamily)) {}

  bool prepare(const WorkingMemory&) { return true; }

  // The noise words hashed into up, then turned into steps in place.
  ThresholdSteps fill(int32_t row, int32_t column, int32_t count,
                      ThresholdStretch& stretch) const {
    // Counted from the picture's first pixel, not from where the slice starts: at a width of 100,
    // row 2 and column 5 always hash index 205, whichever call reaches them.
    const auto first = static_cast<uint32_t>(row * width_ + column);
    kernels_->hash(seed_, first, count, stretch.up.data());
    kernels_->steps(stretch.up.data(), count, table_, stretch.up.data(),
                    stretch.down.data());
    return {stretch.up.data(), stretch.down.data()};
  }

 private:
  uint32_t seed_;
  int32_t width_;
  ByteOffsetTable table_;
  const NoiseStepKernels* kernels_;
};

// The checks every palette threshold dither makes besides its offsets'.
struct CheckedCall {
  SlicedPicture picture;
  // Already resolved: either the value worked out from the palette or the caller's own, within 0
  // to kMostSpread.
  int32_t spread;
};

std::optional<CheckedCall> check_call(const uint32_t* pixels, int32_t width,
                                      int32_t height, const uint32_t* palette,
                                      int32_t palette_count, int32_t spread,
                                      int32_t start) {
  const auto picture = check_sliced_picture(pixels, width, height, start);
  if (!picture || palette == nullptr) return std::nullopt;
  if (palette_count < 1 || palette_count > 256) return std::nullopt;
  // Tested before the range check, which is for spreads given outright, and after the palette
  // checks, since the palette is read here.
  if (spread == kSpreadFromPalette) {
    return CheckedCall{*picture, spread_from_palette(palette, palette_count)};
  }
  if (spread < 0 || spread > kMostSpread) return std::nullopt;
  return CheckedCall{*picture, spread};
}

template <typename Offsets>
int32_t threshold_walk(uint32_t* pixels, const CheckedCall& call,
                       const uint32_t* palette, int32_t palette_count,
                       Offsets& offsets, uint8_t* indices, TickSource ticks,
                       const WorkingMemory& memory) {
  const SlicedPicture& picture = call.picture;
  // Both allocations come before the walk, so a failure returns 0 with no pixel changed.
  if (!offsets.prepare(memory)) return 0;
  const ActivePalette active = load_active_palette_words(palette, palette_count);
  std::optional<CandidateCells> cells = CandidateCells::prepare(active, memory);
  if (!cells) return 0;
  // The target points at the cells, which must therefore outlive it; both last until the walk
  // returns.
  ThresholdTarget target{{}, &*cells};
  for (int32_t k = 0; k < palette_count; ++k) {
    // Drops the top byte, so 0xFF102030 is held as 0x102030.
    target.colors[static_cast<unsigned>(k)] = palette[k] & 0xFFFFFFu;
  }
  const PaletteThresholdKernels& kernels =
      choose_kernels(kPaletteThresholdFamily);
  ThresholdStretch stretch;
  const int32_t width = picture.size.width;
  return walk_pixels(picture, ticks, [&](int32_t row, int32_t first_column) {
    for (int32_t column = first_column; column < width;
         column += kThresholdStretch) {
      const int32_t count = std::min(kThresholdStretch, width - column);
      const int32_t at = row * width + column;
      // The order is fixed: fill readies the steps, threshold turns them into stretch.keys, and
      // resolve reads those keys. One stretch buffer serves the whole walk, overwritten each time.
      kernels.threshold(pixels + at, offsets.fill(row, column, count, stretch),
                        stretch.keys.data(), count);
      // A null `indices` is passed on as null, not as null plus an offset, so that the kernel can
      // still tell it from a real plane.
      kernels.resolve(pixels + at, indices == nullptr ? nullptr : indices + at,
                      stretch.keys.data(), count, target);
    }
  });
}

}  // namespace

int32_t ordered_palette(uint32_t* pixels, int32_t width, int32_t height,
                        const uint32_t* palette, int32_t palette_count,
                        const int32_t* matrix, int32_t matrix_width,
                        int32_t matrix_height, int32_t spread, uint8_t* indices,
                        int32_t start, TickSource ticks,
                        const WorkingMemory& memory) {
  const auto call =
      check_call(pixels, width, height, palette, palette_count, spread, start);
  const auto tile = check_picture(matrix, matrix_width, matrix_height);
  // The tile's sides are divisors in fill, so nothing proceeds until check_picture has accepted
  // them.
  if (!call || !tile) return 0;
  // Takes call->spread, because the `spread` argument may still be kSpreadFromPalette.
  MatrixOffsets offsets(matrix, *tile, call->spread);
  return threshold_walk(pixels, *call, palette, palette_count, offsets, indices,
                        ticks, memory);
}

int32_t blue_noise_palette(uint32_t* pixels, int32_t width, int32_t height,
                           const uint32_t* palette, int32_t palette_count,
                           const uint32_t* noise, int32_t noise_width,
                           int32_t noise_height, int32_t spread,
                           uint8_t* indices, int32_t start, TickSource ticks,
                           const WorkingMemory& memory) {
  const auto call =
      check_call(pixels, width, height, palette, palette_count, spread, start);
  const auto tile = check_picture(noise, noise_width, noise_height);
  if (!call || !tile) return 0;
  TextureOffsets offsets(noise, *tile, call->spread);
  return threshold_walk(pixels, *call, palette, palette_count, offsets, indices,
                        ticks, memory);
}

int32_t random_palette(uint32_t* pixels, int32_t width, int32_t height,
                       const uint32_t* palette, int32_t palette_count,
                       uint32_t seed, int32_t spread, uint8_t* indices,
                       int32_t start, TickSource ticks,
                       const WorkingMemory& memory) {
  const auto call =
      check_call(pixels, width, height, palette, palette_count, spread, start);
  if (!call) return 0;
  HashedOffsets offsets(seed, width, call->spread);
  return threshold_walk(pixels, *call, palette, palette_count, offsets, indices,
                        ticks, memory);
}

}  // namespace kvo

// Being noexcept, it would end the process if an exception escaped; refused arguments and failed
// allocations come back as 0 instead.
KVO_API int32_t kvoOrderedPalette(uint32_t* pixels, int32_t width,
                                  int32_t height, const uint32_t* palette,
                                  int32_t paletteCount, const int32_t* matrix,
                                  int32_t matrixWidth, int32_t matrixHeight,
                                  int32_t spread, uint8_t* indices,
                                  int32_t start) noexcept {
  return kvo::ordered_palette(pixels, width, height, palette, paletteCount,
                              matrix, matrixWidth, matrixHeight, spread,
                              indices, start, kvo::steady_tick_source(),
                              kvo::heap_working_memory());
}

// `noise` is read as noiseHeight rows of noiseWidth words laid end to end, without padding.
KVO_API int32_t kvoBNoisePalette(uint32_t* pixels, int32_t width,
                                 int32_t height, const uint32_t* palette,
                                 int32_t paletteCount, const uint32_t* noise,
                                 int32_t noiseWidth, int32_t noiseHeight,
                                 int32_t spread, uint8_t* indices,
                                 int32_t start) noexcept {
  return kvo::blue_noise_palette(pixels, width, height, palette, paletteCount,
                                 noise, noiseWidth, noiseHeight, spread,
                                 indices, start, kvo::steady_tick_source(),
                                 kvo::heap_working_memory());
}

// A picture done over several calls needs the same seed in each, or the noise changes where one
// call takes over from another.
KVO_API int32_t kvoRandomPalette(uint32_t* pixels, int32_t width,
                                 int32_t height, const uint32_t* palette,
                                 int32_t paletteCount, uint32_t seed,
                                 int32_t spread, uint8_t* indices,
                                 int32_t start) noexcept {
  return kvo::random_palette(pixels, width, height, palette, paletteCount, seed,
                             spread, indices, start, kvo::steady_tick_source(),
                             kvo::heap_working_memory());
}
