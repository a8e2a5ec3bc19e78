#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>

#include "bench_pictures.h"
#include "kernel_choice.h"
#include "kvoDither.h"

namespace {

using kvo::bench::kHeight;
using kvo::bench::kPixels;
using kvo::bench::kWidth;

// Runs one reducer over a fresh copy of the picture per iteration; the copy
// is not timed.
template <typename Reduce>
void run_reducer(benchmark::State& state, Reduce reduce) {
  const auto input = kvo::bench::gradient_picture(kWidth, kHeight);
  std::vector<uint32_t> pixels(input.size());
  for (auto _ : state) {
    state.PauseTiming();
    pixels = input;
    state.ResumeTiming();
    benchmark::DoNotOptimize(reduce(pixels.data()));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kPixels * 4);
}

constexpr uint32_t kLevels = 0x030303u;

// Four levels a channel (3 steps), then more steps up to 255: the AVX2
// twin's arithmetic costs the same at every step count but for a compare
// and two operations an exception (210 steps have the most, 6), while a
// ladder costs a rung a step up to the most it climbs.
void BM_Posterize(benchmark::State& state) {
  const kvo::bench::KernelChoice kernels(state);
  const auto levels = static_cast<uint32_t>(state.range(1)) * 0x010101u;
  run_reducer(state, [=](uint32_t* p) {
    return kvoImagePalette(p, kWidth, kHeight, levels, 0);
  });
}
BENCHMARK(BM_Posterize)
    ->ArgNames({"simd", "steps"})
    ->ArgsProduct(
        {{0, 1}, {1, 3, 8, 10, 11, 12, 16, 32, 33, 64, 128, 210, 255}});

void BM_RandomDither(benchmark::State& state) {
  run_reducer(state, [](uint32_t* p) {
    return kvoRandomDither(p, kWidth, kHeight, kLevels, 1, 0);
  });
}
BENCHMARK(BM_RandomDither);

// The yardstick of the random dither: the rand() calls it must make for the
// picture (three a visible pixel, one a grey pixel when the three channels
// have equal steps, as here) and a memcpy of the picture.
void BM_RandomDrawsAndMemcpy(benchmark::State& state) {
  const auto input = kvo::bench::gradient_picture(kWidth, kHeight);
  int64_t draws = 0;
  for (const uint32_t pixel : input) {
    const uint32_t red = (pixel >> 16) & 0xFF;
    const bool grey = red == ((pixel >> 8) & 0xFF) && red == (pixel & 0xFF);
    draws += (pixel >> 24) == 0 ? 0 : grey ? 1 : 3;
  }
  std::vector<uint32_t> copy(input.size());
  for (auto _ : state) {
    std::srand(1);
    int sum = 0;
    for (int64_t i = 0; i < draws; ++i) sum += std::rand() % 256;
    benchmark::DoNotOptimize(sum);
    std::memcpy(copy.data(), input.data(), input.size() * 4);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kPixels * 4);
}
BENCHMARK(BM_RandomDrawsAndMemcpy);

void BM_BlueNoiseDither64(benchmark::State& state) {
  const kvo::bench::KernelChoice kernels(state);
  const auto noise = kvo::bench::gradient_picture(64, 64);
  run_reducer(state, [&](uint32_t* p) {
    return kvoBNoiseDither(p, kWidth, kHeight, noise.data(), 64, 64, kLevels,
                           0);
  });
}
KVO_BENCHMARK_BOTH_KERNELS(BM_BlueNoiseDither64);

// The 8 x 8 Bayer matrix, values 0 to 63.
std::vector<int32_t> bayer8() {
  std::vector<int32_t> matrix(64);
  for (int32_t y = 0; y < 8; ++y) {
    for (int32_t x = 0; x < 8; ++x) {
      int32_t value = 0;
      for (int32_t bit = 2; bit >= 0; --bit) {
        const int32_t xb = (x >> (2 - bit)) & 1;
        const int32_t yb = (y >> (2 - bit)) & 1;
        value |= ((xb ^ yb) << (2 * bit + 1)) | (yb << (2 * bit));
      }
      matrix[static_cast<size_t>(y * 8 + x)] = value;
    }
  }
  return matrix;
}

void BM_MatrixDitherBayer8(benchmark::State& state) {
  const kvo::bench::KernelChoice kernels(state);
  const std::vector<int32_t> matrix = bayer8();
  run_reducer(state, [&](uint32_t* p) {
    return kvoMatrixDither(p, kWidth, kHeight, matrix.data(), 8, 8, kLevels, 0);
  });
}
KVO_BENCHMARK_BOTH_KERNELS(BM_MatrixDitherBayer8);

}  // namespace
