#include <benchmark/benchmark.h>

#include "bench_pictures.h"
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

void BM_Posterize(benchmark::State& state) {
  run_reducer(state, [](uint32_t* p) {
    return kvoImagePalette(p, kWidth, kHeight, kLevels, 0);
  });
}
BENCHMARK(BM_Posterize);

void BM_RandomDither(benchmark::State& state) {
  run_reducer(state, [](uint32_t* p) {
    return kvoRandomDither(p, kWidth, kHeight, kLevels, 1, 0);
  });
}
BENCHMARK(BM_RandomDither);

void BM_BlueNoiseDither64(benchmark::State& state) {
  const auto noise = kvo::bench::gradient_picture(64, 64);
  run_reducer(state, [&](uint32_t* p) {
    return kvoBNoiseDither(p, kWidth, kHeight, noise.data(), 64, 64, kLevels,
                           0);
  });
}
BENCHMARK(BM_BlueNoiseDither64);

void BM_MatrixDitherBayer4(benchmark::State& state) {
  static const int32_t kBayer4[16] = {0,  8, 2,  10, 12, 4, 14, 6,
                                      3, 11, 1,  9,  15, 7, 13, 5};
  run_reducer(state, [](uint32_t* p) {
    return kvoMatrixDither(p, kWidth, kHeight, kBayer4, 4, 4, kLevels, 0);
  });
}
BENCHMARK(BM_MatrixDitherBayer4);

}  // namespace
