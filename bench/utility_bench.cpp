/*
 * Times four whole-picture operations (enlarging, checking alpha, searching for a colour and
 * filling) on a synthetic gradient, with a memcpy as the yardstick of the enlargement. Each
 * benchmark builds its own buffers before its timed loop, so none depends on another having run.
 * The kernel choice is made ahead of the loop too and lives until the benchmark returns.
 * Throughput is given in bytes: those written for the enlargement, those of the picture for the
 * rest.
 */
#include <benchmark/benchmark.h>

#include <cstring>

#include "bench_pictures.h"
#include "kernel_choice.h"
#include "kvoDither.h"

namespace {

using kvo::bench::kHeight;
using kvo::bench::kPixels;
using kvo::bench::kWidth;

constexpr int32_t kZoomFactor = 2;
// Doubling both sides gives four times the pixels.
constexpr int64_t kZoomedPixels = kPixels * kZoomFactor * kZoomFactor;

// The yardstick of the enlargement: a copy of as many bytes as it writes.
void BM_MemcpyZoomed(benchmark::State& state) {
  const std::vector<uint32_t> source(static_cast<size_t>(kZoomedPixels),
                                     0xFF336699u);
  std::vector<uint32_t> destination(source.size());
  for (auto _ : state) {
    std::memcpy(destination.data(), source.data(), source.size() * 4);
    benchmark::DoNotOptimize(destination.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kZoomedPixels * 4);
}
BENCHMARK(BM_MemcpyZoomed);

void BM_Zoom2(benchmark::State& state) {
  const kvo::bench::KernelChoice kernels(state);
  const auto input = kvo::bench::gradient_picture(kWidth, kHeight);
  std::vector<uint32_t> destination(static_cast<size_t>(kZoomedPixels));
  for (auto _ : state) {
    benchmark::DoNotOptimize(kvoZoom(input.data(), kWidth, kHeight,
                                     destination.data(), kZoomFactor));
    benchmark::ClobberMemory();
  }
  // Bytes written, comparable with BM_MemcpyZoomed.
  state.SetBytesProcessed(state.iterations() * kZoomedPixels * 4);
}
KVO_BENCHMARK_BOTH_KERNELS(BM_Zoom2);

void BM_AlphaCheck(benchmark::State& state) {
  const kvo::bench::KernelChoice kernels(state);
  const auto input = kvo::bench::gradient_picture(kWidth, kHeight);
  for (auto _ : state) {
    // The call takes a const picture and no output buffer, so its return value is the result to
    // keep alive.
    benchmark::DoNotOptimize(kvoAlphaCheck(input.data(), kWidth, kHeight));
  }
  state.SetBytesProcessed(state.iterations() * kPixels * 4);
}
KVO_BENCHMARK_BOTH_KERNELS(BM_AlphaCheck);

void BM_SearchNoMatch(benchmark::State& state) {
  const kvo::bench::KernelChoice kernels(state);
  const auto input = kvo::bench::gradient_picture(kWidth, kHeight);
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        kvoSearchARGB(input.data(), kWidth, kHeight, 1, 2));
  }
  // Counting the whole picture is right only while the search finds nothing, since a match could
  // end it early; a new picture or new arguments must keep to that.
  state.SetBytesProcessed(state.iterations() * kPixels * 4);
}
KVO_BENCHMARK_BOTH_KERNELS(BM_SearchNoMatch);

void BM_DrawRGB(benchmark::State& state) {
  const kvo::bench::KernelChoice kernels(state);
  // Not const, because the fill writes in place. The picture is not restored between iterations,
  // so later ones fill pixels that are already filled.
  auto pixels = kvo::bench::gradient_picture(kWidth, kHeight);
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        kvoDrawRGB(pixels.data(), kWidth, kHeight, 0x00336699u, 0));
  }
  state.SetBytesProcessed(state.iterations() * kPixels * 4);
}
KVO_BENCHMARK_BOTH_KERNELS(BM_DrawRGB);

}  // namespace
