// The yardstick: copying the same bytes the other benchmarks work on, in the
// same binary, so that every figure can be read as a ratio to it.
#include <benchmark/benchmark.h>

#include <cstring>

#include "bench_pictures.h"
#include "frame/level_table.h"

namespace {

void BM_Memcpy(benchmark::State& state) {
  const auto source = kvo::bench::gradient_picture(kvo::bench::kWidth,
                                                   kvo::bench::kHeight);
  std::vector<uint32_t> destination(source.size());
  for (auto _ : state) {
    std::memcpy(destination.data(), source.data(), source.size() * 4);
    benchmark::DoNotOptimize(destination.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kvo::bench::kPixels * 4);
}
BENCHMARK(BM_Memcpy);

void BM_BuildLevelTables(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(kvo::build_level_tables(0x070707u));
  }
}
BENCHMARK(BM_BuildLevelTables);

}  // namespace
