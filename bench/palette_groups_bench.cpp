// The grouping of a palette that every nearest-entry search of a call
// starts from, on a palette of 256 random colours.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <random>

#include "palette/palette_groups.h"

namespace {

void BM_GroupPalette(benchmark::State& state) {
  std::mt19937 random(256);
  std::array<std::array<uint8_t, 256>, 3> planes{};
  for (auto& plane : planes) {
    for (uint8_t& value : plane) value = static_cast<uint8_t>(random());
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(kvo::group_palette(
        planes[0].data(), planes[1].data(), planes[2].data(), 256));
  }
}
BENCHMARK(BM_GroupPalette)->Unit(benchmark::kMicrosecond);

}  // namespace
