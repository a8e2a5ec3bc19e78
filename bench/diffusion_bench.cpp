// The four error diffusers through their exports, each beside the same call
// with the scalar row kernels forced, at the benchmark picture's size (read
// against BM_Memcpy); and the serial chain alone that bounds them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "bench_pictures.h"
#include "frame/cpu_features.h"
#include "kvoDither.h"
#include "reduce/diffusion_kernels.h"
#include "reduce/error_diffusion.h"

namespace {

using Diffuser = int32_t (*)(uint32_t*, int32_t, int32_t, uint32_t, int32_t);

constexpr uint32_t kLevels = 0x030303u;  // a 4 x 4 x 4 grid

// Runs one diffuser over a fresh copy of the picture per iteration; the copy
// is not timed. With `scalar` the processor's features are hidden for the
// call, so the row-kernel table picks the scalar reference.
void BM_Diffuse(benchmark::State& state, Diffuser diffuse, bool scalar) {
  const auto width = static_cast<int32_t>(state.range(0));
  const auto height = static_cast<int32_t>(state.range(1));
  const auto input = kvo::bench::gradient_picture(width, height);
  std::vector<uint32_t> pixels(input.size());
  const kvo::ScopedCpuFeatureMask kernels(scalar ? ~0u : 0u);
  for (auto _ : state) {
    state.PauseTiming();
    pixels = input;
    state.ResumeTiming();
    benchmark::DoNotOptimize(diffuse(pixels.data(), width, height, kLevels, 0));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * width * height * 4);
  state.SetItemsProcessed(state.iterations() * width * height);
}

void sizes(benchmark::internal::Benchmark* b) {
  b->Args({kvo::bench::kWidth, kvo::bench::kHeight});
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

// The one dependency that no kernel can break: the value of pixel x + 1 is
// its own value plus the share of pixel x, one table look-up and one add per
// channel, and with a (+2, 0) neighbour it also waits two pixels on for that
// neighbour's share. This loop does that and nothing else, on the same
// picture and tables, so that the kernels can be read against it.
template <bool kAfterNext>
int64_t walk_share_chain(const uint32_t* row, int32_t width,
                         const kvo::DiffusionValueShares& shares) {
  constexpr int kLowest = kvo::ChannelValueShares::kLowest;
  int64_t value[3];
  int64_t following[3];
  for (int c = 0; c < 3; ++c) {
    value[c] = (row[0] >> (8 * c)) & 0xFF;
    following[c] = (row[1] >> (8 * c)) & 0xFF;
  }
  for (int32_t x = 0; x + 2 < width; ++x) {
    const uint32_t ahead = row[x + (kAfterNext ? 2 : 1)];
    int64_t outside = 0;
#if defined(__GNUC__)
#pragma GCC unroll 3
#endif
    for (int c = 0; c < 3; ++c) {
      const kvo::ChannelValueShares& channel = shares.channels[size_t(c)];
      const auto at = static_cast<size_t>(value[c] - kLowest);
      const int64_t own = (ahead >> (8 * c)) & 0xFF;
      if constexpr (kAfterNext) {
        value[c] = following[c] + channel.next[at];
        following[c] = own + channel.after_next[at];
        outside |= following[c];
      } else {
        value[c] = own + channel.next[at];
      }
    }
    // As in the twin: the clamp of the pixel after next only when needed.
    if (kAfterNext && outside >> 8 != 0) {
      for (int64_t& f : following) f = std::clamp<int64_t>(f, 0, 255);
    }
  }
  return value[0] + value[1] + value[2];
}

void BM_DiffusionShareChain(benchmark::State& state,
                            const kvo::DiffusionKernel* kernel) {
  const int32_t width = kvo::bench::kWidth;
  const int32_t height = kvo::bench::kHeight;
  const auto picture = kvo::bench::gradient_picture(width, height);
  const kvo::WorkingRecord<kvo::DiffusionPlan> planned =
      kvo::prepare_diffusion_plan(*kernel, kLevels, width,
                                  kvo::heap_working_memory());
  const kvo::DiffusionPlan& plan = *planned;
  for (auto _ : state) {
    for (int32_t y = 0; y < height; ++y) {
      const uint32_t* row = picture.data() + size_t(y) * size_t(width);
      benchmark::DoNotOptimize(
          plan.value_shares.has_after_next
              ? walk_share_chain<true>(row, width, plan.value_shares)
              : walk_share_chain<false>(row, width, plan.value_shares));
    }
  }
  state.SetItemsProcessed(state.iterations() * width * height);
}
BENCHMARK_CAPTURE(BM_DiffusionShareChain, FloydSteinberg,
                  &kvo::kFloydSteinberg);
BENCHMARK_CAPTURE(BM_DiffusionShareChain, WithAfterNext, &kvo::kBurkes);

}  // namespace
