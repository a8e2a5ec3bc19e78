// The option diffusers through their exports at the benchmark picture's size
// (read against BM_Memcpy): onto 256 and 16 colours drawn from the picture,
// every kernel, serpentine and linear light, and the twin beside the scalar
// kernels. KVO_BENCH_PHOTO may name a raw 3088 x 2056 picture of blue,
// green, red bytes (as for palette_bench.cpp) for the photograph rows, onto
// palettes kvoBuildPalette makes of it; without one they are skipped.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <vector>

#include "bench_pictures.h"
#include "frame/cpu_features.h"
#include "kvoDither.h"

namespace {

// Entries taken from the picture at even strides: colours where the
// picture's own lie, as an adapted palette would have them.
std::vector<uint32_t> picture_palette(const std::vector<uint32_t>& picture,
                                      int count) {
  std::vector<uint32_t> palette;
  // The division rounds down: the 6,348,928 pixels give a stride of 24,800 for 256 entries and
  // 396,808 for 16. The count must be at least 1, since 0 would divide by zero.
  const size_t stride = picture.size() / static_cast<size_t>(count);
  for (int k = 0; k < count; ++k) {
    // Half a stride in, the sample lies in the middle of its stretch and cannot run past the end:
    // for 256 entries the first is pixel 12,400 and the last pixel 6,336,400. The mask clears
    // alpha. Equal samples are kept, so the length is count whatever the picture.
    palette.push_back(picture[static_cast<size_t>(k) * stride + stride / 2] &
                      0xFFFFFFu);
  }
  return palette;
}

// The photograph KVO_BENCH_PHOTO names as opaque pixels; empty without one.
const std::vector<uint32_t>& photograph() {
  // The static is filled on the first call and kept, so the file is read at most once per run; an
  // unset variable, an unopened file and a short one all leave the empty vector.
  static const std::vector<uint32_t> pixels = [] {
    std::vector<uint32_t> argb;
    const char* path = std::getenv("KVO_BENCH_PHOTO");
    if (path == nullptr) return argb;
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) return argb;
    std::vector<uint8_t> bgr(static_cast<size_t>(kvo::bench::kPixels) * 3);
    // A raw file carries no dimensions, so its length is the one test: fewer than 3 x 6,348,928 =
    // 19,046,784 bytes gives an empty result, while bytes beyond that are left unread.
    const bool whole =
        std::fread(bgr.data(), 1, bgr.size(), file) == bgr.size();
    std::fclose(file);
    if (!whole) return argb;
    argb.resize(static_cast<size_t>(kvo::bench::kPixels));
    for (size_t i = 0; i < argb.size(); ++i) {
      // Three bytes make one word with alpha on top: blue 0x10, green 0x20, red 0x30 become
      // 0xFF302010.
      argb[i] = 0xFF000000u | uint32_t{bgr[3 * i + 2]} << 16 |
                uint32_t{bgr[3 * i + 1]} << 8 | bgr[3 * i];
    }
    return argb;
  }();
  return pixels;
}

// The photograph's own palette of `count` colours, made once.
const std::vector<uint32_t>& photograph_palette(int count) {
  static std::map<int, std::vector<uint32_t>> palettes;
  // A new count gets an empty entry here, which the test below takes as not yet built. The
  // reference stays good when later counts are added, because std::map does not move its elements.
  std::vector<uint32_t>& palette = palettes[count];
  if (palette.empty()) {
    // The vector needs its full length before the call, which is handed data(); it is then cut to
    // the number returned, and diffuse_palette takes its colour count from that size. The
    // photograph must not be empty here; BM_DiffusePalettePhotograph tests that first.
    palette.resize(static_cast<size_t>(count));
    palette.resize(static_cast<size_t>(
        kvoBuildPalette(photograph().data(), kvo::bench::kWidth,
                        kvo::bench::kHeight, count, palette.data())));
  }
  return palette;
}

void diffuse_palette(benchmark::State& state,
                     const std::vector<uint32_t>& input,
                     const std::vector<uint32_t>& palette, int32_t kernel,
                     uint32_t options, bool scalar) {
  const int32_t width = kvo::bench::kWidth;
  const int32_t height = kvo::bench::kHeight;
  const auto colors = static_cast<int32_t>(palette.size());
  std::vector<uint32_t> pixels(input.size());
  std::vector<uint8_t> indices(input.size());
  // The library states how many error entries this width and kernel need, so the buffer has to be
  // sized with the same two values that the call below receives.
  std::vector<int32_t> errors(
      static_cast<size_t>(kvoDiffusionErrorCount(width, kernel)));
  // This object must outlive the loop, as its mask holds while it lives. All bits set hides the
  // processor's features for the scalar rows; 0 hides none.
  const kvo::ScopedCpuFeatureMask kernels(scalar ? ~0u : 0u);
  for (auto _ : state) {
    // The call dithers pixels in place, so without a fresh copy the second iteration would work on
    // an already reduced picture. Both vectors have the same length, so the assignment reuses the
    // storage.
    state.PauseTiming();
    pixels = input;
    state.ResumeTiming();
    benchmark::DoNotOptimize(kvoDiffusePalette(
        pixels.data(), width, height, palette.data(), colors, kernel, options,
        KVO_FULL_STRENGTH, indices.data(), errors.data(), 0));
    benchmark::ClobberMemory();
  }
  // One item is one pixel. iterations() is 64 bits wide and stands first, so the whole product is
  // formed in 64 bits.
  state.SetItemsProcessed(state.iterations() * width * height);
}

void BM_DiffusePalette(benchmark::State& state, int32_t kernel,
                       uint32_t options, bool scalar) {
  const auto input =
      kvo::bench::gradient_picture(kvo::bench::kWidth, kvo::bench::kHeight);
  diffuse_palette(state, input,
                  picture_palette(input, static_cast<int>(state.range(0))),
                  kernel, options, scalar);
}

void BM_DiffusePalettePhotograph(benchmark::State& state, int32_t kernel,
                                 uint32_t options, bool scalar) {
  // The test has to come before photograph_palette, which would otherwise hand the library an
  // empty picture with full dimensions.
  if (photograph().empty()) {
    state.SkipWithError("KVO_BENCH_PHOTO names no 3088 x 2056 photograph");
    return;
  }
  diffuse_palette(state, photograph(),
                  photograph_palette(static_cast<int>(state.range(0))), kernel,
                  options, scalar);
}

// The loop's floor: a picture of the palette's own 16 colours, which leaves
// every error 0, so that after the first look-up of each colour no search is
// made: a band finds each colour's cube holding a sole entry, a row-by-row
// (serpentine) run finds it in the nearest-entry cache.
void BM_DiffusePaletteOwnColours(benchmark::State& state, int32_t kernel,
                                uint32_t options) {
  const auto gradient =
      kvo::bench::gradient_picture(kvo::bench::kWidth, kvo::bench::kHeight);
  const std::vector<uint32_t> palette = picture_palette(gradient, 16);
  std::vector<uint32_t> input(gradient.size());
  uint32_t draw = 1;
  for (uint32_t& pixel : input) {
    // The top four bits pick one of 16 entries, so the shift and the palette size must change
    // together; the low bits of such a generator repeat after short periods. From 1 the first step
    // gives 1,015,568,748, whose top bits are 3, so the first pixel is palette[3].
    draw = draw * 1664525u + 1013904223u;
    pixel = 0xFF000000u | palette[draw >> 28];
  }
  diffuse_palette(state, input, palette, kernel, options, false);
}

// A grid of levels per channel replaces the palette here: 0x030303 is the 4 x 4 x 4 grid of
// diffusion_bench.cpp. There is no index output and no feature mask, so there is no scalar row to
// compare with.
void BM_DiffuseLevels(benchmark::State& state, int32_t kernel,
                      uint32_t options) {
  const int32_t width = kvo::bench::kWidth;
  const int32_t height = kvo::bench::kHeight;
  const auto input = kvo::bench::gradient_picture(width, height);
  std::vector<uint32_t> pixels(input.size());
  std::vector<int32_t> errors(
      static_cast<size_t>(kvoDiffusionErrorCount(width, kernel)));
  for (auto _ : state) {
    state.PauseTiming();
    pixels = input;
    state.ResumeTiming();
    benchmark::DoNotOptimize(kvoDiffuseLevels(
        pixels.data(), width, height, 0x030303u, kernel, options,
        KVO_FULL_STRENGTH, errors.data(), 0));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * width * height);
}

void colors(benchmark::internal::Benchmark* b) {
  // Two rows per capture, with the count at the end of the name, as in
  // BM_DiffusePalette/FloydSteinberg/256; the body reads that count as state.range(0).
  b->Arg(256)->Arg(16)->Unit(benchmark::kMillisecond);
}

BENCHMARK_CAPTURE(BM_DiffusePalette, FloydSteinberg,
                  KVO_KERNEL_FLOYD_STEINBERG, 0u, false)
    ->Apply(colors);
BENCHMARK_CAPTURE(BM_DiffusePalette, FloydSteinbergScalar,
                  KVO_KERNEL_FLOYD_STEINBERG, 0u, true)
    ->Apply(colors);
BENCHMARK_CAPTURE(BM_DiffusePalette, FloydSteinbergSerpentine,
                  KVO_KERNEL_FLOYD_STEINBERG, KVO_SERPENTINE, false)
    ->Apply(colors);
BENCHMARK_CAPTURE(BM_DiffusePalette, FloydSteinbergLinear,
                  KVO_KERNEL_FLOYD_STEINBERG, KVO_LINEAR_LIGHT, false)
    ->Apply(colors);
// From here on the rows vary the kernel alone; options stay 0, so they compare with the first
// FloydSteinberg row.
BENCHMARK_CAPTURE(BM_DiffusePalette, Burkes, KVO_KERNEL_BURKES, 0u, false)
    ->Apply(colors);
BENCHMARK_CAPTURE(BM_DiffusePalette, SierraTwoRow, KVO_KERNEL_SIERRA_TWO_ROW,
                  0u, false)
    ->Apply(colors);
BENCHMARK_CAPTURE(BM_DiffusePalette, Atkinson, KVO_KERNEL_ATKINSON, 0u, false)
    ->Apply(colors);
BENCHMARK_CAPTURE(BM_DiffusePalette, JarvisJudiceNinke,
                  KVO_KERNEL_JARVIS_JUDICE_NINKE, 0u, false)
    ->Apply(colors);
BENCHMARK_CAPTURE(BM_DiffusePalette, Stucki, KVO_KERNEL_STUCKI, 0u, false)
    ->Apply(colors);
BENCHMARK_CAPTURE(BM_DiffusePalette, SierraThreeRow,
                  KVO_KERNEL_SIERRA_THREE_ROW, 0u, false)
    ->Apply(colors);
BENCHMARK_CAPTURE(BM_DiffusePalette, SierraLite, KVO_KERNEL_SIERRA_LITE, 0u,
                  false)
    ->Apply(colors);
BENCHMARK_CAPTURE(BM_DiffusePalette, FalseFloydSteinberg,
                  KVO_KERNEL_FALSE_FLOYD_STEINBERG, 0u, false)
    ->Apply(colors);

// The same twelve captures as for the gradient, under the same names, so the two sets can be read
// row against row.
BENCHMARK_CAPTURE(BM_DiffusePalettePhotograph, FloydSteinberg,
                  KVO_KERNEL_FLOYD_STEINBERG, 0u, false)
    ->Apply(colors);
BENCHMARK_CAPTURE(BM_DiffusePalettePhotograph, FloydSteinbergScalar,
                  KVO_KERNEL_FLOYD_STEINBERG, 0u, true)
    ->Apply(colors);
BENCHMARK_CAPTURE(BM_DiffusePalettePhotograph, FloydSteinbergSerpentine,
                  KVO_KERNEL_FLOYD_STEINBERG, KVO_SERPENTINE, false)
    ->Apply(colors);
BENCHMARK_CAPTURE(BM_DiffusePalettePhotograph, FloydSteinbergLinear,
                  KVO_KERNEL_FLOYD_STEINBERG, KVO_LINEAR_LIGHT, false)
    ->Apply(colors);
BENCHMARK_CAPTURE(BM_DiffusePalettePhotograph, Burkes, KVO_KERNEL_BURKES, 0u,
                  false)
    ->Apply(colors);
BENCHMARK_CAPTURE(BM_DiffusePalettePhotograph, SierraTwoRow,
                  KVO_KERNEL_SIERRA_TWO_ROW, 0u, false)
    ->Apply(colors);
BENCHMARK_CAPTURE(BM_DiffusePalettePhotograph, Atkinson, KVO_KERNEL_ATKINSON,
                  0u, false)
    ->Apply(colors);
BENCHMARK_CAPTURE(BM_DiffusePalettePhotograph, JarvisJudiceNinke,
                  KVO_KERNEL_JARVIS_JUDICE_NINKE, 0u, false)
    ->Apply(colors);
BENCHMARK_CAPTURE(BM_DiffusePalettePhotograph, Stucki, KVO_KERNEL_STUCKI, 0u,
                  false)
    ->Apply(colors);
BENCHMARK_CAPTURE(BM_DiffusePalettePhotograph, SierraThreeRow,
                  KVO_KERNEL_SIERRA_THREE_ROW, 0u, false)
    ->Apply(colors);
BENCHMARK_CAPTURE(BM_DiffusePalettePhotograph, SierraLite,
                  KVO_KERNEL_SIERRA_LITE, 0u, false)
    ->Apply(colors);
BENCHMARK_CAPTURE(BM_DiffusePalettePhotograph, FalseFloydSteinberg,
                  KVO_KERNEL_FALSE_FLOYD_STEINBERG, 0u, false)
    ->Apply(colors);

// No colors() here: the body fixes the palette at 16 entries and reads no argument.
BENCHMARK_CAPTURE(BM_DiffusePaletteOwnColours, FloydSteinberg,
                  KVO_KERNEL_FLOYD_STEINBERG, 0u)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DiffusePaletteOwnColours, FloydSteinbergSerpentine,
                  KVO_KERNEL_FLOYD_STEINBERG, KVO_SERPENTINE)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DiffusePaletteOwnColours, JarvisJudiceNinke,
                  KVO_KERNEL_JARVIS_JUDICE_NINKE, 0u)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_CAPTURE(BM_DiffuseLevels, FloydSteinberg, KVO_KERNEL_FLOYD_STEINBERG,
                  0u)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DiffuseLevels, FloydSteinbergSerpentine,
                  KVO_KERNEL_FLOYD_STEINBERG, KVO_SERPENTINE)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DiffuseLevels, FloydSteinbergLinear,
                  KVO_KERNEL_FLOYD_STEINBERG, KVO_LINEAR_LIGHT)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DiffuseLevels, JarvisJudiceNinke,
                  KVO_KERNEL_JARVIS_JUDICE_NINKE, 0u)
    ->Unit(benchmark::kMillisecond);

}  // namespace
