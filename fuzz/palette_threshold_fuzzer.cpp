// Fuzzes the threshold dithers onto a palette: kvoOrderedPalette,
// kvoBNoisePalette and kvoRandomPalette. Each input decodes to one call with
// its sizes, palette, tile or seed, spread, start, index plane (or none) and
// picture, every buffer of exactly the size the header states. On every run:
//   - a refused call returns 0 and leaves every buffer byte for byte as it
//     was;
//   - an accepted call gives the plain model of tests/palette/ (written from
//     docs/rules.md) for every pixel from `start` on: each visible pixel its
//     alpha byte and a palette entry's colour, its index byte that entry's
//     index; transparent pixels, their index bytes and the pixels before
//     `start` stay as they were;
//   - resumed at every position it returns, a few rows per call, it gives the
//     bytes of one call; with the processor's features masked (the scalar
//     kernels) it gives the same.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "frame/cpu_features.h"
#include "frame/working_memory.h"
#include "fuzz_check.h"
#include "input_bytes.h"
#include "kvoDither.h"
#include "palette/palette_threshold.h"
#include "palette/threshold_model.h"
#include "slicing_clock.h"

namespace kvo::fuzz {
namespace {

enum class Dither : uint8_t { kOrdered, kBlueNoise, kRandom };

constexpr int64_t kMaxPixels = 1 << 14;

struct Case {
  Dither dither;
  int32_t width;
  int32_t height;
  int32_t palette_count;
  int32_t tile_width;
  int32_t tile_height;
  uint32_t seed;
  int32_t spread;
  int32_t start;
  bool with_indices;
  bool null_tile;
};

bool size_refused(int32_t width, int32_t height) {
  return width < 1 || height < 1 || int64_t{width} * height > INT32_MAX;
}

bool refused(const Case& c) {
  if (size_refused(c.width, c.height)) return true;
  if (c.start < 0 || c.start >= c.width * c.height) return true;
  if (c.palette_count < 1 || c.palette_count > 256) return true;
  if (c.spread < -1 || c.spread > 255) return true;
  if (c.dither == Dither::kRandom) return false;
  return c.null_tile || size_refused(c.tile_width, c.tile_height);
}

struct Buffers {
  std::vector<uint32_t> pixels;
  std::vector<uint8_t> indices;
  std::vector<uint32_t> palette;
  std::vector<uint32_t> tile;  // the texture, or the matrix's values
  bool operator==(const Buffers&) const = default;
};

int32_t call(const Case& c, Buffers& b, int32_t start, TickSource ticks) {
  uint8_t* indices = c.with_indices ? b.indices.data() : nullptr;
  const uint32_t* tile = c.null_tile ? nullptr : b.tile.data();
  switch (c.dither) {
    case Dither::kOrdered:
      return ordered_palette(
          b.pixels.data(), c.width, c.height, b.palette.data(), c.palette_count,
          reinterpret_cast<const int32_t*>(tile), c.tile_width, c.tile_height,
          c.spread, indices, start, ticks, heap_working_memory());
    case Dither::kBlueNoise:
      return blue_noise_palette(b.pixels.data(), c.width, c.height,
                                b.palette.data(), c.palette_count, tile,
                                c.tile_width, c.tile_height, c.spread, indices,
                                start, ticks, heap_working_memory());
    case Dither::kRandom:
      return random_palette(b.pixels.data(), c.width, c.height,
                            b.palette.data(), c.palette_count, c.seed, c.spread,
                            indices, start, ticks, heap_working_memory());
  }
  std::abort();
}

int32_t call_export(const Case& c, Buffers& b) {
  uint8_t* indices = c.with_indices ? b.indices.data() : nullptr;
  const uint32_t* tile = c.null_tile ? nullptr : b.tile.data();
  switch (c.dither) {
    case Dither::kOrdered:
      return kvoOrderedPalette(
          b.pixels.data(), c.width, c.height, b.palette.data(), c.palette_count,
          reinterpret_cast<const int32_t*>(tile), c.tile_width, c.tile_height,
          c.spread, indices, c.start);
    case Dither::kBlueNoise:
      return kvoBNoisePalette(
          b.pixels.data(), c.width, c.height, b.palette.data(), c.palette_count,
          tile, c.tile_width, c.tile_height, c.spread, indices, c.start);
    case Dither::kRandom:
      return kvoRandomPalette(b.pixels.data(), c.width, c.height,
                              b.palette.data(), c.palette_count, c.seed,
                              c.spread, indices, c.start);
  }
  std::abort();
}

// The model's answer from `start` on; the pixels before it as they were.
Buffers model_of(const Case& c, const Buffers& before) {
  std::vector<int32_t> matrix(before.tile.begin(), before.tile.end());
  const std::vector<uint8_t> no_indices;
  const auto run = [&](auto thresholds) {
    return test::threshold_model(before.pixels, c.width, before.palette,
                                 c.spread, thresholds,
                                 c.with_indices ? before.indices : no_indices);
  };
  test::ThresholdModelResult model =
      c.dither == Dither::kOrdered ? run(test::model_matrix_thresholds(
                                         matrix, c.tile_width, c.tile_height))
      : c.dither == Dither::kBlueNoise
          ? run(test::model_noise_thresholds(before.tile, c.tile_width,
                                             c.tile_height))
          : run(test::model_random_thresholds(c.seed));
  Buffers expected = before;
  for (int32_t i = c.start; i < c.width * c.height; ++i) {
    const auto k = static_cast<std::size_t>(i);
    expected.pixels[k] = model.pixels[k];
    if (c.with_indices) expected.indices[k] = model.indices[k];
  }
  return expected;
}

void check_result(const Case& c, const Buffers& before, const Buffers& after) {
  for (int32_t i = 0; i < c.width * c.height; ++i) {
    const auto k = static_cast<std::size_t>(i);
    const uint32_t pixel = before.pixels[k];
    if (i < c.start || (pixel >> 24) == 0) {
      KVO_FUZZ_CHECK(after.pixels[k] == pixel);
      KVO_FUZZ_CHECK(after.indices[k] == before.indices[k]);
      continue;
    }
    KVO_FUZZ_CHECK((after.pixels[k] >> 24) == (pixel >> 24));
    bool an_entry = false;
    for (int32_t e = 0; e < c.palette_count; ++e) {
      an_entry |=
          ((after.pixels[k] ^ before.palette[static_cast<std::size_t>(e)]) &
           0xFFFFFFu) == 0;
    }
    KVO_FUZZ_CHECK(an_entry);
    if (c.with_indices) {
      KVO_FUZZ_CHECK(after.indices[k] < c.palette_count);
      KVO_FUZZ_CHECK(((after.pixels[k] ^ before.palette[after.indices[k]]) &
                      0xFFFFFFu) == 0);
    }
  }
  KVO_FUZZ_CHECK(after == model_of(c, before));
}

// Resumed at every returned position, `rows_per_call` rows a call.
Buffers in_slices(const Case& c, Buffers b, uint64_t rows_per_call) {
  int32_t next = c.start;
  do {
    SlicingClock clock{0, rows_per_call};
    const int32_t result = call(c, b, next, clock.source());
    const int32_t row_end =
        (next / c.width + static_cast<int32_t>(rows_per_call)) * c.width;
    KVO_FUZZ_CHECK(result == std::min(row_end, c.width * c.height));
    next = result;
  } while (next < c.width * c.height);
  return b;
}

int run_one(const uint8_t* data, std::size_t size) {
  InputBytes in(data, size);
  Case c{};
  c.dither = in.one_of({Dither::kOrdered, Dither::kBlueNoise, Dither::kRandom});
  c.width = fuzzed_size(in, 24);
  c.height = fuzzed_size(in, 24);
  c.palette_count =
      in.u8() < 232 ? 1 + in.u8()
                    : in.one_of<int32_t>({0, -1, 257, INT32_MIN, INT32_MAX});
  c.tile_width = fuzzed_size(in, 9);
  c.tile_height = fuzzed_size(in, 9);
  c.null_tile = in.u8() == 255;
  c.seed = in.u32();
  const uint8_t spread_choice = in.u8();
  c.spread = spread_choice < 200
                 ? spread_choice % 2 == 0 ? in.u8() : -1
                 : in.one_of<int32_t>({-2, 256, INT32_MIN, INT32_MAX, 0, 255});
  c.with_indices = in.flag();
  const int64_t pixels = int64_t{c.width} * c.height;
  switch (in.u8() % 5) {
    case 0:
      c.start = in.i32();
      break;
    case 1:
      c.start = static_cast<int32_t>(pixels);
      break;
    case 2:
      c.start =
          pixels > 0 && pixels <= INT32_MAX
              ? static_cast<int32_t>(in.u32() % static_cast<uint32_t>(pixels))
              : 0;
      break;
    default:
      c.start = 0;
  }
  const bool refuse = refused(c);
  // Sizes whose buffers would be too large get small buffers: only a
  // refusal may meet them, and it must not read them.
  const bool picture_fits =
      !size_refused(c.width, c.height) && pixels <= kMaxPixels;
  const bool tile_fits = !size_refused(c.tile_width, c.tile_height) &&
                         int64_t{c.tile_width} * c.tile_height <= kMaxPixels;
  if ((!picture_fits || !tile_fits) && !refuse) return 0;
  Buffers before;
  before.pixels.resize(picture_fits ? static_cast<std::size_t>(pixels) : 1);
  before.indices.resize(before.pixels.size());
  before.palette.resize(256);
  before.tile.resize(
      tile_fits ? static_cast<std::size_t>(c.tile_width * c.tile_height) : 1);
  in.fill(before.palette.data(), before.palette.size() * 4);
  in.fill(before.tile.data(), before.tile.size() * 4);
  in.fill(before.indices.data(), before.indices.size());
  in.fill(before.pixels.data(), before.pixels.size() * 4);

  Buffers after = before;
  const int32_t result = call_export(c, after);
  if (refuse) {
    KVO_FUZZ_CHECK(result == 0);
    KVO_FUZZ_CHECK(after == before);
    return 0;
  }
  KVO_FUZZ_CHECK(result == c.width * c.height);
  check_result(c, before, after);
  const uint64_t rows_per_call = 1 + in.u8() % 3;
  KVO_FUZZ_CHECK(in_slices(c, before, rows_per_call) == after);
  {
    const ScopedCpuFeatureMask scalar(~0u);
    Buffers reference = before;
    KVO_FUZZ_CHECK(call_export(c, reference) == result);
    KVO_FUZZ_CHECK(reference == after);
  }
  return 0;
}

}  // namespace
}  // namespace kvo::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  return kvo::fuzz::run_one(data, size);
}
