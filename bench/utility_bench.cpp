#include <benchmark/benchmark.h>

#include "bench_pictures.h"
#include "kvoDither.h"

namespace {

using kvo::bench::kHeight;
using kvo::bench::kPixels;
using kvo::bench::kWidth;

void BM_Zoom2(benchmark::State& state) {
  const auto input = kvo::bench::gradient_picture(kWidth, kHeight);
  std::vector<uint32_t> destination(input.size() * 4);
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        kvoZoom(input.data(), kWidth, kHeight, destination.data(), 2));
    benchmark::ClobberMemory();
  }
  // Bytes written, comparable with a memcpy of the destination's size.
  state.SetBytesProcessed(state.iterations() * kPixels * 4 * 4);
}
BENCHMARK(BM_Zoom2);

void BM_AlphaCheck(benchmark::State& state) {
  const auto input = kvo::bench::gradient_picture(kWidth, kHeight);
  for (auto _ : state) {
    benchmark::DoNotOptimize(kvoAlphaCheck(input.data(), kWidth, kHeight));
  }
  state.SetBytesProcessed(state.iterations() * kPixels * 4);
}
BENCHMARK(BM_AlphaCheck);

void BM_SearchNoMatch(benchmark::State& state) {
  const auto input = kvo::bench::gradient_picture(kWidth, kHeight);
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        kvoSearchARGB(input.data(), kWidth, kHeight, 1, 2));
  }
  state.SetBytesProcessed(state.iterations() * kPixels * 4);
}
BENCHMARK(BM_SearchNoMatch);

void BM_DrawRGB(benchmark::State& state) {
  auto pixels = kvo::bench::gradient_picture(kWidth, kHeight);
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        kvoDrawRGB(pixels.data(), kWidth, kHeight, 0x00336699u, 0));
  }
  state.SetBytesProcessed(state.iterations() * kPixels * 4);
}
BENCHMARK(BM_DrawRGB);

}  // namespace
