// The four error diffusers through their exports, each beside the same call
// with the scalar row kernels forced, at the benchmark picture's size (read
// against BM_Memcpy) and at the size of a 6-megapixel photograph (read
// against BM_MemcpyPhotograph).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench_pictures.h"
#include "frame/cpu_features.h"
#include "kvoDither.h"

namespace {

using Diffuser = int32_t (*)(uint32_t*, int32_t, int32_t, uint32_t, int32_t);

constexpr uint32_t kLevels = 0x030303u;  // a 4 x 4 x 4 grid
constexpr int32_t kPhotoWidth = 3088;
constexpr int32_t kPhotoHeight = 2056;

// Runs one diffuser over a fresh copy of the picture per iteration; the copy
// is not timed. With `scalar` the processor's features are hidden for the
// call, so the row-kernel table picks the scalar reference.
void BM_Diffuse(benchmark::State& state, Diffuser diffuse, bool scalar) {
  const auto width = static_cast<int32_t>(state.range(0));
  const auto height = static_cast<int32_t>(state.range(1));
  const auto input = kvo::bench::gradient_picture(width, height);
  std::vector<uint32_t> pixels(input.size());
  const uint32_t earlier_mask = kvo::mask_cpu_features(scalar ? ~0u : 0u);
  for (auto _ : state) {
    state.PauseTiming();
    pixels = input;
    state.ResumeTiming();
    benchmark::DoNotOptimize(diffuse(pixels.data(), width, height, kLevels, 0));
    benchmark::ClobberMemory();
  }
  kvo::mask_cpu_features(earlier_mask);
  state.SetBytesProcessed(state.iterations() * width * height * 4);
  state.SetItemsProcessed(state.iterations() * width * height);
}

void sizes(benchmark::internal::Benchmark* b) {
  b->Args({kvo::bench::kWidth, kvo::bench::kHeight});
  b->Args({kPhotoWidth, kPhotoHeight});
}

BENCHMARK_CAPTURE(BM_Diffuse, FloydSteinberg, kvoDiffFlDither, false)
    ->Apply(sizes);
BENCHMARK_CAPTURE(BM_Diffuse, FloydSteinbergScalar, kvoDiffFlDither, true)
    ->Apply(sizes);
BENCHMARK_CAPTURE(BM_Diffuse, Burkes, kvoDiffBuDither, false)->Apply(sizes);
BENCHMARK_CAPTURE(BM_Diffuse, BurkesScalar, kvoDiffBuDither, true)
    ->Apply(sizes);
BENCHMARK_CAPTURE(BM_Diffuse, SierraTwoRow, kvoDiffS2Dither, false)
    ->Apply(sizes);
BENCHMARK_CAPTURE(BM_Diffuse, SierraTwoRowScalar, kvoDiffS2Dither, true)
    ->Apply(sizes);
BENCHMARK_CAPTURE(BM_Diffuse, Atkinson, kvoDiffAtDither, false)->Apply(sizes);
BENCHMARK_CAPTURE(BM_Diffuse, AtkinsonScalar, kvoDiffAtDither, true)
    ->Apply(sizes);

void BM_MemcpyPhotograph(benchmark::State& state) {
  const auto source = kvo::bench::gradient_picture(kPhotoWidth, kPhotoHeight);
  std::vector<uint32_t> destination(source.size());
  for (auto _ : state) {
    std::memcpy(destination.data(), source.data(), source.size() * 4);
    benchmark::DoNotOptimize(destination.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() *
                          static_cast<int64_t>(source.size()) * 4);
}
BENCHMARK(BM_MemcpyPhotograph);

}  // namespace
