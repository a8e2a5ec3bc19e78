// The threshold dithers onto a palette on a photograph-sized picture, beside
// a memcpy of it, each with the scalar reference (simd:0) and the twins
// (simd:1). KVO_BENCH_PHOTO may name the raw 3088 x 2056 picture of blue,
// green, red bytes that palette_bench.cpp reads, to stand in for the
// synthetic gradient.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "bench_pictures.h"
#include "kernel_choice.h"
#include "kvoDither.h"

namespace {

using kvo::bench::kHeight;
using kvo::bench::kPixels;
using kvo::bench::kWidth;

// The picture is chosen once, on the first call, then shared by the dithers, the memcpy and the
// palette fitting. If KVO_BENCH_PHOTO names a file that can't be opened or is too short, a message
// goes to stderr and the gradient is used, as it is when the variable is unset.
const std::vector<uint32_t>& picture() {
  static const std::vector<uint32_t> pixels = [] {
    if (const char* path = std::getenv("KVO_BENCH_PHOTO")) {
      std::vector<uint8_t> bgr(static_cast<std::size_t>(kPixels) * 3);
      std::FILE* file = std::fopen(path, "rb");
      // A file that failed to open counts as 0 bytes read, which fails the size test below. A
      // longer file passes, since reading stops at the size of the buffer.
      const std::size_t got =
          file != nullptr ? std::fread(bgr.data(), 1, bgr.size(), file) : 0;
      if (file != nullptr) std::fclose(file);
      if (got == bgr.size()) {
        std::vector<uint32_t> argb(static_cast<std::size_t>(kPixels));
        for (std::size_t i = 0; i < argb.size(); ++i) {
          // Blue comes first in the file and lowest in the word: the bytes 0x10, 0x20, 0x30 become
          // 0xFF302010.
          argb[i] = 0xFF000000u | uint32_t{bgr[3 * i + 2]} << 16 |
                    uint32_t{bgr[3 * i + 1]} << 8 | bgr[3 * i];
        }
        return argb;
      }
      std::fprintf(stderr, "KVO_BENCH_PHOTO: cannot read %s\n", path);
    }
    return kvo::bench::gradient_picture(kWidth, kHeight);
  }();
  return pixels;
}

// The mean colours of the `count` fullest cells of a 16 x 16 x 16 grid.
std::vector<uint32_t> fitted_palette(std::size_t count) {
  struct Cell {
    uint64_t pixels = 0, red = 0, green = 0, blue = 0;
  };
  std::vector<Cell> cells(4096);
  for (const uint32_t p : picture()) {
    // The top four bits of each channel form a 12-bit index, so 0xFF336699 falls in cell 0x369.
    // Alpha is masked away.
    Cell& c = cells[(p >> 12 & 0xF00u) | (p >> 8 & 0xF0u) | (p >> 4 & 0xFu)];
    ++c.pixels;
    c.red += p >> 16 & 0xFFu;
    c.green += p >> 8 & 0xFFu;
    c.blue += p & 0xFFu;
  }
  // Sorting breaks the link between a cell and its index, so the colours below come from the sums
  // alone.
  std::sort(cells.begin(), cells.end(),
            [](const Cell& a, const Cell& b) { return a.pixels > b.pixels; });
  std::vector<uint32_t> palette;
  // `count` must not exceed the 4096 cells.
  for (std::size_t k = 0; k < count; ++k) {
    // An empty cell would divide by zero; with the divisor raised to 1 its sums of 0 give black. A
    // picture that fills fewer than `count` cells therefore has its palette padded with black.
    const uint64_t n = std::max<uint64_t>(cells[k].pixels, 1);
    palette.push_back(static_cast<uint32_t>(
        cells[k].red / n << 16 | cells[k].green / n << 8 | cells[k].blue / n));
  }
  return palette;
}

const std::vector<int32_t>& bayer8() {
  static const std::vector<int32_t> matrix = [] {
    std::vector<int32_t> m(64);
    for (int32_t y = 0; y < 8; ++y) {
      for (int32_t x = 0; x < 8; ++x) {
        int32_t v = 0;
        for (int32_t bit = 0; bit < 3; ++bit) {
          const int32_t xb = x >> bit & 1;
          const int32_t yb = y >> bit & 1;
          // Bit 0 of x and y lands in the top pair of the value and bit 2 in the lowest, so
          // neighbours get thresholds far apart: x = 1, y = 0 gives 32, x = 1, y = 1 gives 16 and
          // x = 0, y = 1 gives 48. Each of 0 to 63 occurs once.
          v |= ((xb ^ yb) << 1 | yb) << (2 * (2 - bit));
        }
        m[static_cast<std::size_t>(y * 8 + x)] = v;
      }
    }
    return m;
  }();
  return matrix;
}

const std::vector<uint32_t>& noise64() {
  static const std::vector<uint32_t> texture = [] {
    std::mt19937 random(64);
    std::vector<uint32_t> t(64 * 64);
    // All 32 bits of a texel are random, the top byte included.
    for (uint32_t& texel : t) texel = static_cast<uint32_t>(random());
    return t;
  }();
  return texture;
}

// A fresh copy of the picture per iteration, not timed; the index plane is
// written too, as a GIF writer would ask.
template <typename Dither>
void run_dither(benchmark::State& state, Dither dither) {
  const kvo::bench::KernelChoice kernels(state);
  const std::vector<uint32_t>& input = picture();
  std::vector<uint32_t> pixels(input.size());
  std::vector<uint8_t> indices(input.size());
  for (auto _ : state) {
    state.PauseTiming();
    // The dither writes over its input, so without this the second iteration would start from an
    // already dithered picture. The sizes match, so the assignment reuses the buffer.
    pixels = input;
    state.ResumeTiming();
    benchmark::DoNotOptimize(dither(pixels.data(), indices.data()));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kPixels);
  state.SetBytesProcessed(state.iterations() * kPixels * 4);
}

void BM_OrderedPaletteBayer8(benchmark::State& state) {
  // range(1) is the argument named `colors`. The palette is fitted here, ahead of the timed loop,
  // and the lambda may hold it by reference because run_dither finishes before it is destroyed.
  const auto palette = fitted_palette(static_cast<std::size_t>(state.range(1)));
  run_dither(state, [&](uint32_t* p, uint8_t* indices) {
    return kvoOrderedPalette(p, kWidth, kHeight, palette.data(),
                             static_cast<int32_t>(palette.size()),
                             bayer8().data(), 8, 8, KVO_SPREAD_FROM_PALETTE,
                             indices, 0);
  });
}
BENCHMARK(BM_OrderedPaletteBayer8)
    ->ArgNames({"simd", "colors"})
    ->ArgsProduct({{0, 1}, {256, 16, 2}})
    ->Unit(benchmark::kMillisecond);

void BM_BNoisePalette64(benchmark::State& state) {
  const auto palette = fitted_palette(256);
  run_dither(state, [&](uint32_t* p, uint8_t* indices) {
    return kvoBNoisePalette(p, kWidth, kHeight, palette.data(), 256,
                            noise64().data(), 64, 64, KVO_SPREAD_FROM_PALETTE,
                            indices, 0);
  });
}
KVO_BENCHMARK_BOTH_KERNELS(BM_BNoisePalette64)->Unit(benchmark::kMillisecond);

void BM_RandomPalette(benchmark::State& state) {
  const auto palette = fitted_palette(256);
  run_dither(state, [&](uint32_t* p, uint8_t* indices) {
    return kvoRandomPalette(p, kWidth, kHeight, palette.data(), 256, 1,
                            KVO_SPREAD_FROM_PALETTE, indices, 0);
  });
}
KVO_BENCHMARK_BOTH_KERNELS(BM_RandomPalette)->Unit(benchmark::kMillisecond);

// The yardstick: a memcpy of the picture.
void BM_PictureMemcpy(benchmark::State& state) {
  const std::vector<uint32_t>& input = picture();
  std::vector<uint32_t> copy(input.size());
  for (auto _ : state) {
    std::memcpy(copy.data(), input.data(), input.size() * 4);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kPixels);
  state.SetBytesProcessed(state.iterations() * kPixels * 4);
}
BENCHMARK(BM_PictureMemcpy)->Unit(benchmark::kMillisecond);

}  // namespace
