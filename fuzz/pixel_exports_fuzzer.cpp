// Fuzzes the exports on 32-bit pictures: the eight reducers, kvoDrawRGB and
// the three one-shot utilities. Each input decodes to one call: the export,
// its sizes, levels, start, seed, colour or bounds, its noise texture or
// matrix, and the picture, every buffer of exactly the size the header
// states. On every run:
//   - a call the header says is refused returns its failure value and leaves
//     every buffer byte for byte as it was;
//   - an accepted reducer leaves the pixels before `start` and every
//     transparent pixel as they were, keeps each alpha byte, and puts every
//     channel on its level grid (a threshold dither on one of the two levels
//     around the channel's value, posterisation on a nearest one);
//   - a sliced call resumed at every position it returns, one row per call
//     (a few for tall pictures), gives the picture of a single call;
//   - the same call with the processor's features masked (the scalar
//     reference kernels) gives the same bytes.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "frame/cpu_features.h"
#include "frame/slice_timer.h"
#include "fuzz_check.h"
#include "input_bytes.h"
#include "kvoDither.h"
#include "reduce/blue_noise_dither.h"
#include "reduce/diffusion_kernels.h"
#include "reduce/error_diffusion.h"
#include "reduce/matrix_dither.h"
#include "reduce/posterize.h"
#include "reduce/random_dither.h"
#include "reduce/random_source.h"
#include "slicing_clock.h"
#include "utility/color_fill.h"

namespace kvo::fuzz {
namespace {

enum class Operation : uint8_t {
  kPosterize,
  kFloydSteinberg,
  kBurkes,
  kSierraTwoRow,
  kAtkinson,
  kRandom,
  kBlueNoise,
  kMatrix,
  kDraw,
  kZoom,
  kAlphaCheck,
  kSearch,
  kCount
};

bool is_sliced(Operation op) { return op <= Operation::kDraw; }
bool is_reducer(Operation op) { return op <= Operation::kMatrix; }
bool is_threshold_dither(Operation op) {
  return op == Operation::kRandom || op == Operation::kBlueNoise ||
         op == Operation::kMatrix;
}
bool is_diffusion(Operation op) {
  return op >= Operation::kFloydSteinberg && op <= Operation::kAtkinson;
}
bool has_texture(Operation op) {
  return op == Operation::kBlueNoise || op == Operation::kMatrix;
}

// Larger buffers are not allocated: such a case is skipped.
constexpr int64_t kMaxPixels = 1 << 17;

// The pixel count of a valid size, or -1.
int64_t count_of(int32_t width, int32_t height) {
  if (width < 1 || height < 1) return -1;
  const int64_t count = int64_t{width} * height;
  return count > INT32_MAX ? -1 : count;
}

struct Case {
  Operation op;
  int32_t width;
  int32_t height;
  uint32_t levels;
  int32_t start;
  uint32_t seed;
  int32_t texture_width;  // the noise texture's or the matrix's
  int32_t texture_height;
  uint32_t value1;  // the colour of kvoDrawRGB, a bound of kvoSearchARGB
  uint32_t value2;  // the other bound
  int32_t factor;
};

// What the header promises to refuse.
bool refused(const Case& c) {
  const int64_t count = count_of(c.width, c.height);
  if (count < 0) return true;
  if (has_texture(c.op) && count_of(c.texture_width, c.texture_height) < 0) {
    return true;
  }
  if (is_sliced(c.op)) return c.start < 0 || c.start >= count;
  if (c.op == Operation::kZoom) {
    if (c.factor < 1) return true;
    const int64_t side_x = int64_t{c.width} * c.factor;
    const int64_t side_y = int64_t{c.height} * c.factor;
    return side_x > INT32_MAX || side_y > INT32_MAX ||
           side_x * side_y > INT32_MAX;
  }
  return false;
}

int32_t failure_value(Operation op) {
  return op == Operation::kSearch ? -1 : 0;
}

struct Buffers {
  std::vector<uint32_t> pixels;
  std::vector<uint32_t> noise;
  std::vector<int32_t> matrix;
  std::vector<uint32_t> destination;
  bool operator==(const Buffers&) const = default;
};

int32_t call_export(const Case& c, Buffers& b, int32_t start) {
  uint32_t* p = b.pixels.data();
  const int32_t w = c.width;
  const int32_t h = c.height;
  switch (c.op) {
    case Operation::kPosterize:
      return kvoImagePalette(p, w, h, c.levels, start);
    case Operation::kFloydSteinberg:
      return kvoDiffFlDither(p, w, h, c.levels, start);
    case Operation::kBurkes:
      return kvoDiffBuDither(p, w, h, c.levels, start);
    case Operation::kSierraTwoRow:
      return kvoDiffS2Dither(p, w, h, c.levels, start);
    case Operation::kAtkinson:
      return kvoDiffAtDither(p, w, h, c.levels, start);
    case Operation::kRandom:
      return kvoRandomDither(p, w, h, c.levels, c.seed, start);
    case Operation::kBlueNoise:
      return kvoBNoiseDither(p, w, h, b.noise.data(), c.texture_width,
                             c.texture_height, c.levels, start);
    case Operation::kMatrix:
      return kvoMatrixDither(p, w, h, b.matrix.data(), c.texture_width,
                             c.texture_height, c.levels, start);
    case Operation::kDraw:
      return kvoDrawRGB(p, w, h, c.value1, start);
    case Operation::kZoom:
      return kvoZoom(p, w, h, b.destination.data(), c.factor);
    case Operation::kAlphaCheck:
      return kvoAlphaCheck(p, w, h);
    case Operation::kSearch:
      return kvoSearchARGB(p, w, h, c.value1, c.value2);
    case Operation::kCount:
      break;
  }
  std::abort();
}

// The sliced calls with their clock passed in, as the exports make them.
int32_t call_with_ticks(const Case& c, Buffers& b, int32_t start,
                        TickSource ticks) {
  uint32_t* p = b.pixels.data();
  const int32_t w = c.width;
  const int32_t h = c.height;
  switch (c.op) {
    case Operation::kPosterize:
      return posterize(p, w, h, c.levels, start, ticks);
    case Operation::kFloydSteinberg:
      return diffuse_error(p, w, h, c.levels, start, kFloydSteinberg, ticks,
                           heap_working_memory());
    case Operation::kBurkes:
      return diffuse_error(p, w, h, c.levels, start, kBurkes, ticks,
                           heap_working_memory());
    case Operation::kSierraTwoRow:
      return diffuse_error(p, w, h, c.levels, start, kSierraTwoRow, ticks,
                           heap_working_memory());
    case Operation::kAtkinson:
      return diffuse_error(p, w, h, c.levels, start, kAtkinson, ticks,
                           heap_working_memory());
    case Operation::kRandom:
      return random_dither(p, w, h, c.levels, c.seed, start,
                           c_library_random_source(), ticks);
    case Operation::kBlueNoise:
      return blue_noise_dither(p, w, h, b.noise.data(), c.texture_width,
                               c.texture_height, c.levels, start, ticks,
                               heap_working_memory());
    case Operation::kMatrix:
      return matrix_dither(p, w, h, b.matrix.data(), c.texture_width,
                           c.texture_height, c.levels, start, ticks,
                           heap_working_memory());
    case Operation::kDraw:
      return fill_color(p, w, h, c.value1, start, ticks);
    default:
      break;
  }
  std::abort();
}

// The generator state a run of the random dither starts from when it does
// not seed (start > 0): the same for every run of one input.
constexpr unsigned kRunState = 12345;

// A sliced export resumed at each of its results until the picture is done:
// normally one call, more only when a row ends past a second.
Buffers run_to_the_end(const Case& c, Buffers b) {
  const int32_t count = c.width * c.height;
  if (c.op == Operation::kRandom) std::srand(kRunState);
  int32_t next = c.start;
  do {
    const int32_t result = call_export(c, b, next);
    KVO_FUZZ_CHECK(result > next && result <= count);
    KVO_FUZZ_CHECK(result == count || result % c.width == 0);
    next = result;
  } while (next < count);
  return b;
}

// The same run in calls of a few rows each (one row each for pictures of up
// to 64 rows), resumed at every returned position.
Buffers run_in_slices(const Case& c, Buffers b) {
  const int32_t count = c.width * c.height;
  const int32_t rows_per_call = 1 + (c.height - 1) / 64;
  if (c.op == Operation::kRandom) std::srand(kRunState);
  int32_t next = c.start;
  do {
    SlicingClock clock{0, static_cast<uint64_t>(rows_per_call)};
    const int32_t result = call_with_ticks(c, b, next, clock.source());
    const int32_t end_row = std::min(next / c.width + rows_per_call, c.height);
    KVO_FUZZ_CHECK(result == end_row * c.width);
    next = result;
  } while (next < count);
  return b;
}

// The output values of a channel of n steps, independently of the library's
// tables: trunc(i * (255.0 / n) + 0.5) below n, 255 at n; only 0 for n = 0.
std::array<bool, 256> level_grid(int steps) {
  std::array<bool, 256> grid{};
  grid[0] = true;
  if (steps == 0) return grid;
  const double step = 255.0 / steps;
  for (int i = 0; i < steps; ++i) {
    grid[static_cast<std::size_t>(std::trunc(i * step + 0.5))] = true;
  }
  grid[255] = true;
  return grid;
}

int channel(uint32_t pixel, int shift) {
  return static_cast<int>((pixel >> shift) & 0xFFu);
}

// The grid values nearest to v from below and from above.
int grid_at_or_below(const std::array<bool, 256>& grid, int v) {
  while (!grid[static_cast<std::size_t>(v)]) --v;
  return v;
}
int grid_at_or_above(const std::array<bool, 256>& grid, int v) {
  while (v <= 255 && !grid[static_cast<std::size_t>(v)]) ++v;
  return v;
}

void check_reducer_output(const Case& c, const std::vector<uint32_t>& in,
                          const std::vector<uint32_t>& out) {
  const std::array<std::array<bool, 256>, 3> grids = {
      level_grid(static_cast<int>(c.levels >> 16 & 0xFF)),
      level_grid(static_cast<int>(c.levels >> 8 & 0xFF)),
      level_grid(static_cast<int>(c.levels & 0xFF))};
  constexpr int kShifts[3] = {16, 8, 0};
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (static_cast<int64_t>(i) < c.start || (in[i] >> 24) == 0) {
      KVO_FUZZ_CHECK(out[i] == in[i]);
      continue;
    }
    KVO_FUZZ_CHECK((out[i] >> 24) == (in[i] >> 24));
    for (int k = 0; k < 3; ++k) {
      const std::array<bool, 256>& grid = grids[static_cast<std::size_t>(k)];
      const int v = channel(in[i], kShifts[k]);
      const int result = channel(out[i], kShifts[k]);
      KVO_FUZZ_CHECK(grid[static_cast<std::size_t>(result)]);
      // With 0 steps every value comes out 0; otherwise 255 is a level and
      // every value has levels on both sides.
      if (grid[255] && is_threshold_dither(c.op)) {
        KVO_FUZZ_CHECK(result == grid_at_or_below(grid, v) ||
                       result == grid_at_or_above(grid, v));
      }
      if (grid[255] && c.op == Operation::kPosterize) {
        const int below = grid_at_or_below(grid, v);
        const int above = grid_at_or_above(grid, v);
        KVO_FUZZ_CHECK(std::abs(result - v) == std::min(v - below, above - v));
      }
    }
  }
}

void check_utility_output(const Case& c, const Buffers& before,
                          const Buffers& after, int32_t result) {
  const std::vector<uint32_t>& in = before.pixels;
  KVO_FUZZ_CHECK(after.pixels == in || c.op == Operation::kDraw);
  switch (c.op) {
    case Operation::kDraw:
      for (std::size_t i = 0; i < in.size(); ++i) {
        const bool visited = static_cast<int64_t>(i) >= c.start;
        const bool visible = (in[i] >> 24) != 0;
        KVO_FUZZ_CHECK(
            after.pixels[i] ==
            (visited && visible ? (in[i] & 0xFF000000u) | c.value1 : in[i]));
      }
      break;
    case Operation::kZoom: {
      KVO_FUZZ_CHECK(result == 1);
      const int64_t out_width = int64_t{c.width} * c.factor;
      for (std::size_t i = 0; i < after.destination.size(); ++i) {
        const int64_t x = static_cast<int64_t>(i) % out_width / c.factor;
        const int64_t y = static_cast<int64_t>(i) / out_width / c.factor;
        KVO_FUZZ_CHECK(after.destination[i] ==
                       in[static_cast<std::size_t>(y * c.width + x)]);
      }
      break;
    }
    case Operation::kAlphaCheck: {
      bool transparent = false;
      bool partial = false;
      for (const uint32_t pixel : in) {
        transparent = transparent || (pixel >> 24) == 0;
        partial = partial || ((pixel >> 24) != 0 && (pixel >> 24) != 255);
      }
      KVO_FUZZ_CHECK(result == (partial ? 2 : transparent ? 1 : 0));
      break;
    }
    case Operation::kSearch: {
      const uint32_t low = std::min(c.value1, c.value2);
      const uint32_t high = std::max(c.value1, c.value2);
      int32_t expected = -1;
      for (std::size_t i = 0; i < in.size(); ++i) {
        if (in[i] < low || in[i] > high) continue;
        const int64_t x = static_cast<int64_t>(i) % c.width;
        const int64_t y = static_cast<int64_t>(i) / c.width;
        if (x <= 65535 && y <= 32767) {
          expected = static_cast<int32_t>(x + y * 65536);
        }
        break;
      }
      KVO_FUZZ_CHECK(result == expected);
      break;
    }
    default:
      std::abort();
  }
}

Case decode_case(InputBytes& in) {
  Case c{};
  c.op =
      static_cast<Operation>(in.u8() % static_cast<uint8_t>(Operation::kCount));
  c.width = fuzzed_size(in, 40);
  c.height = fuzzed_size(in, 40);
  // Equal step counts now and then: the random dither's grey rule needs them.
  c.levels = in.u32();
  if (in.flag()) c.levels = (c.levels & 0xFF) * 0x010101u;
  const int64_t count = count_of(c.width, c.height);
  switch (in.u8() % 8) {
    case 0:
      c.start = in.i32();
      break;
    case 1:
      c.start = static_cast<int32_t>(count);
      break;
    case 2:
      c.start = -1;
      break;
    case 3:
    case 4:
      c.start = count > 0 ? static_cast<int32_t>(in.u32() % count) : 0;
      break;
    default:
      c.start = 0;
  }
  c.seed = in.u32();
  c.texture_width = fuzzed_size(in, 16);
  c.texture_height = fuzzed_size(in, 16);
  c.value1 = in.u32();
  c.value2 = in.u32();
  c.factor = in.u8() < 240 ? 1 + in.u8() % 4
                           : in.one_of<int32_t>({0, -1, INT32_MAX, 65536});
  return c;
}

// Fills the pixels from the input, with transparent and grey pixels more
// often than random bytes would give them.
void fill_pixels(InputBytes& in, std::vector<uint32_t>& pixels) {
  const uint8_t mode = in.u8();
  in.fill(pixels.data(), pixels.size() * sizeof(uint32_t));
  for (uint32_t& pixel : pixels) {
    if ((mode & 3) == 1 && (pixel >> 24) < 64) pixel &= 0x00FFFFFFu;
    if ((mode & 3) == 2) pixel |= 0xFF000000u;
    if ((mode & 3) == 3)
      pixel = (pixel & 0x01000000u) ? pixel | 0xFF000000u : pixel & 0x00FFFFFFu;
    if ((mode & 4) != 0 && (pixel & 0x100u) != 0) {
      pixel =
          (pixel & 0xFF0000FFu) | (pixel & 0xFFu) << 8 | (pixel & 0xFFu) << 16;
    }
  }
}

int run_one(const uint8_t* data, std::size_t size) {
  InputBytes in(data, size);
  Case c = decode_case(in);
  const bool refuse = refused(c);
  // A refused call gets small buffers: it must read none of them.
  const int64_t count = count_of(c.width, c.height);
  const int64_t pixel_count =
      !refuse || (count > 0 && count <= 64) ? count : 64;
  if (pixel_count > kMaxPixels) return 0;
  int64_t texture_count = 0;
  if (has_texture(c.op)) {
    texture_count = count_of(c.texture_width, c.texture_height);
    if (refuse && (texture_count < 0 || texture_count > 64)) texture_count = 64;
    if (texture_count > kMaxPixels) return 0;
  }
  int64_t destination_count = 0;
  if (c.op == Operation::kZoom) {
    destination_count = refuse ? 64 : count * c.factor * c.factor;
    if (destination_count > kMaxPixels) return 0;
  }

  Buffers before;
  before.pixels.resize(static_cast<std::size_t>(pixel_count));
  before.noise.resize(c.op == Operation::kBlueNoise
                          ? static_cast<std::size_t>(texture_count)
                          : 0);
  before.matrix.resize(
      c.op == Operation::kMatrix ? static_cast<std::size_t>(texture_count) : 0);
  before.destination.assign(static_cast<std::size_t>(destination_count),
                            0xA5A5A5A5u);
  const bool small_matrix_values = in.flag();
  for (int32_t& value : before.matrix) {
    value = in.i32();
    if (small_matrix_values) value %= static_cast<int32_t>(texture_count) + 1;
  }
  in.fill(before.noise.data(), before.noise.size() * sizeof(uint32_t));
  fill_pixels(in, before.pixels);
  // Bounds taken from the picture find something; random ones rarely do.
  if (c.op == Operation::kSearch && !before.pixels.empty() && (c.value2 & 1)) {
    c.value1 = before.pixels[c.value1 % before.pixels.size()];
  }

  if (refuse) {
    Buffers after = before;
    const int32_t result = call_export(c, after, is_sliced(c.op) ? c.start : 0);
    KVO_FUZZ_CHECK(result == failure_value(c.op));
    KVO_FUZZ_CHECK(after == before);
    return 0;
  }

  if (!is_sliced(c.op)) {
    Buffers after = before;
    const int32_t result = call_export(c, after, 0);
    check_utility_output(c, before, after, result);
    Buffers scalar = before;
    int32_t scalar_result = 0;
    {
      const ScopedCpuFeatureMask forced(~0u);
      scalar_result = call_export(c, scalar, 0);
    }
    KVO_FUZZ_CHECK(scalar_result == result && scalar == after);
    return 0;
  }

  const Buffers one_call = run_to_the_end(c, before);
  if (is_reducer(c.op)) {
    check_reducer_output(c, before.pixels, one_call.pixels);
  } else {
    check_utility_output(c, before, one_call, 0);
  }
  KVO_FUZZ_CHECK(one_call.noise == before.noise &&
                 one_call.matrix == before.matrix);
  // Seed 0 at start 0 seeds from the calendar clock, whose second may turn
  // between two runs: that run is checked alone.
  if (c.op == Operation::kRandom && c.seed == 0 && c.start == 0) return 0;
  KVO_FUZZ_CHECK(run_in_slices(c, before) == one_call);
  const Buffers scalar = [&] {
    const ScopedCpuFeatureMask forced(~0u);
    return run_to_the_end(c, before);
  }();
  KVO_FUZZ_CHECK(scalar == one_call);
  // Posterised twice is posterised once, as grid values map to themselves;
  // diffusion leaves a pixel on the grid alone and spreads nothing from it.
  if (c.op == Operation::kPosterize || is_diffusion(c.op)) {
    KVO_FUZZ_CHECK(run_to_the_end(c, one_call) == one_call);
  }
  return 0;
}

}  // namespace
}  // namespace kvo::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  return kvo::fuzz::run_one(data, size);
}
