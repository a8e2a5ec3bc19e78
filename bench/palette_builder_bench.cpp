// kvoBuildPalette on pictures of a photograph's size beside a memcpy of the
// same ARGB bytes: a photograph-like gradient (the exact histogram), the
// same at 12 megapixels, and noise of every colour (the cells), each with
// the reference search (simd:0) and the twin (simd:1).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "bench_pictures.h"
#include "kernel_choice.h"
#include "kvoDither.h"

namespace kvo::bench {
namespace {

// The picture is made on the first call and kept for the rest of the process, so the benchmarks
// that share it time the same pixels. The callers below fetch it as an argument, before the timed
// loop begins.
const std::vector<uint32_t>& photograph_picture() {
  static const std::vector<uint32_t> pixels = gradient_picture(kWidth, kHeight);
  return pixels;
}

// 4000 x 3000 is 12,000,000 pixels, or 48,000,000 bytes of ARGB.
constexpr int32_t kLargeWidth = 4000;
constexpr int32_t kLargeHeight = 3000;

const std::vector<uint32_t>& large_picture() {
  static const std::vector<uint32_t> pixels =
      gradient_picture(kLargeWidth, kLargeHeight);
  return pixels;
}

const std::vector<uint32_t>& noise_picture() {
  static const std::vector<uint32_t> pixels = [] {
    // The fixed seed gives the same pixels on every run, so times of different runs can be
    // compared.
    std::mt19937 noise(7);
    std::vector<uint32_t> all(static_cast<size_t>(kPixels));
    // Only the low 24 bits are random; the top byte stays 0xFF, so every pixel is opaque.
    for (uint32_t& pixel : all) pixel = 0xFF000000u | (noise() & 0xFFFFFFu);
    return all;
  }();
  return pixels;
}

void count_pixels(benchmark::State& state, int64_t pixels) {
  state.SetBytesProcessed(state.iterations() * pixels * 4);
  // kIsRate divides the pixel count by the elapsed seconds and kInvert turns that over into
  // seconds per pixel, which the console prints with a prefix: 120,000,000 pixels in 0.24 s give
  // 2e-9, shown as 2n.
  state.counters["ns_per_pixel"] = benchmark::Counter(
      static_cast<double>(pixels * state.iterations()),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void memcpy_picture(benchmark::State& state,
                    const std::vector<uint32_t>& pixels) {
  // The constructor zeroes the buffer, so its pages are touched before timing starts.
  std::vector<uint32_t> copy(pixels.size());
  for (auto _ : state) {
    std::memcpy(copy.data(), pixels.data(), pixels.size() * 4);
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
  }
  count_pixels(state, static_cast<int64_t>(pixels.size()));
}

void build(benchmark::State& state, const std::vector<uint32_t>& pixels,
           int32_t width, int32_t height) {
  const KernelChoice kernels(state);
  const auto colors = static_cast<int32_t>(state.range(1));
  // Room for the largest `colors` registered below, 256; a larger argument needs a larger array.
  uint32_t palette[256];
  for (auto _ : state) {
    // A return of 0 is reported as an error, so that a refused call can't pass for a very fast
    // one.
    if (kvoBuildPalette(pixels.data(), width, height, colors, palette) == 0) {
      state.SkipWithError("refused");
    }
    benchmark::DoNotOptimize(palette);
  }
  count_pixels(state, int64_t{width} * height);
}

void BM_MemcpyArgbPhotograph(benchmark::State& state) {
  memcpy_picture(state, photograph_picture());
}
BENCHMARK(BM_MemcpyArgbPhotograph)->Unit(benchmark::kMillisecond);

void BM_BuildPalettePhotograph(benchmark::State& state) {
  build(state, photograph_picture(), kWidth, kHeight);
}
BENCHMARK(BM_BuildPalettePhotograph)
    ->ArgNames({"simd", "colors"})
    ->ArgsProduct({{0, 1}, {16, 256}})
    ->Unit(benchmark::kMillisecond);

void BM_MemcpyArgbTwelveMegapixels(benchmark::State& state) {
  memcpy_picture(state, large_picture());
}
BENCHMARK(BM_MemcpyArgbTwelveMegapixels)->Unit(benchmark::kMillisecond);

void BM_BuildPaletteTwelveMegapixels(benchmark::State& state) {
  build(state, large_picture(), kLargeWidth, kLargeHeight);
}
BENCHMARK(BM_BuildPaletteTwelveMegapixels)
    ->ArgNames({"simd", "colors"})
    ->ArgsProduct({{0, 1}, {256}})
    ->Unit(benchmark::kMillisecond);

void BM_BuildPaletteNoise(benchmark::State& state) {
  build(state, noise_picture(), kWidth, kHeight);
}
BENCHMARK(BM_BuildPaletteNoise)
    ->ArgNames({"simd", "colors"})
    ->ArgsProduct({{0, 1}, {16, 256}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kvo::bench
