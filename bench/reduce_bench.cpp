#include <benchmark/benchmark.h>

#include "bench_pictures.h"
#include "kvoDither.h"

namespace {

using kvo::bench::kHeight;
using kvo::bench::kPixels;
using kvo::bench::kWidth;

void BM_Posterize(benchmark::State& state) {
  const auto input = kvo::bench::gradient_picture(kWidth, kHeight);
  std::vector<uint32_t> pixels(input.size());
  for (auto _ : state) {
    state.PauseTiming();
    pixels = input;
    state.ResumeTiming();
    benchmark::DoNotOptimize(
        kvoImagePalette(pixels.data(), kWidth, kHeight, 0x030303u, 0));
  }
  state.SetBytesProcessed(state.iterations() * kPixels * 4);
}
BENCHMARK(BM_Posterize);

}  // namespace
