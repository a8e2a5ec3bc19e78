#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench_pictures.h"
#include "kvoDither.h"

namespace {

using kvo::bench::kHeight;
using kvo::bench::kWidth;

constexpr int32_t kDibStride = (kWidth * 24 + 31) / 32 * 4;
constexpr int32_t kIndexStride = (kWidth * 8 + 31) / 32 * 4;

std::vector<uint8_t> gradient_dib() {
  const auto argb = kvo::bench::gradient_picture(kWidth, kHeight);
  std::vector<uint8_t> dib(static_cast<size_t>(kDibStride) * kHeight);
  for (int32_t y = 0; y < kHeight; ++y) {
    for (int32_t x = 0; x < kWidth; ++x) {
      const uint32_t pixel = argb[static_cast<size_t>(y * kWidth + x)];
      uint8_t* out = &dib[static_cast<size_t>(y * kDibStride + 3 * x)];
      out[0] = static_cast<uint8_t>(pixel);
      out[1] = static_cast<uint8_t>(pixel >> 8);
      out[2] = static_cast<uint8_t>(pixel >> 16);
    }
  }
  return dib;
}

// The 216 colours of a 6 x 6 x 6 cube, then grey to fill 256 entries.
std::vector<uint8_t> cube_palette() {
  std::vector<uint8_t> palette;
  for (int r = 0; r < 6; ++r) {
    for (int g = 0; g < 6; ++g) {
      for (int b = 0; b < 6; ++b) {
        palette.insert(palette.end(), {static_cast<uint8_t>(b * 51),
                                       static_cast<uint8_t>(g * 51),
                                       static_cast<uint8_t>(r * 51), 0});
      }
    }
  }
  for (int k = 0; palette.size() < 256 * 4; ++k) {
    const auto grey = static_cast<uint8_t>(k * 6 + 3);
    palette.insert(palette.end(), {grey, grey, grey, 0});
  }
  return palette;
}

void BM_MemcpyDib(benchmark::State& state) {
  const auto dib = gradient_dib();
  std::vector<uint8_t> copy(dib.size());
  for (auto _ : state) {
    std::memcpy(copy.data(), dib.data(), dib.size());
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(dib.size()));
}
BENCHMARK(BM_MemcpyDib);

void BM_CopyPalMode256(benchmark::State& state) {
  const auto dib = gradient_dib();
  const auto palette = cube_palette();
  std::vector<uint8_t> indices(static_cast<size_t>(kIndexStride) * kHeight);
  for (auto _ : state) {
    benchmark::DoNotOptimize(VRAMCopyPalMode(dib.data(), indices.data(), kWidth,
                                             kHeight, 256, palette.data(), 0));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(dib.size()));
}
BENCHMARK(BM_CopyPalMode256)->Unit(benchmark::kMillisecond);

void BM_CountColor(benchmark::State& state) {
  const auto dib = gradient_dib();
  for (auto _ : state) {
    benchmark::DoNotOptimize(VRAMCountColor(dib.data(), kWidth, kHeight));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(dib.size()));
}
BENCHMARK(BM_CountColor)->Unit(benchmark::kMillisecond);

void BM_GetPalette(benchmark::State& state) {
  const auto dib = gradient_dib();
  uint32_t colors[256];
  for (auto _ : state) {
    benchmark::DoNotOptimize(VRAMGetPalette(dib.data(), kWidth, kHeight, colors));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(dib.size()));
}
BENCHMARK(BM_GetPalette);

}  // namespace
