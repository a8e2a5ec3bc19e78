// The palette exports beside a memcpy of the bytes each reads, on a
// photograph-sized picture, a picture of random colours and small ones.
// KVO_BENCH_PHOTO may name a raw 3088 x 2056 picture of blue, green, red
// bytes (ImageMagick writes one with `convert photo.jpg -resize 3088x2056!
// bgr:photo.bgr`) to stand in for the synthetic photograph.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#if defined(__unix__)
#include <fcntl.h>
#include <unistd.h>
#endif

#include "kvoDither.h"

namespace {

// A 24-bit picture laid out as a device-independent bitmap: blue, green, red per pixel, rows
// padded to whole 4-byte words. bytes must hold stride() x height, which blank_dib sets up.
struct Dib24 {
  int32_t width;
  int32_t height;
  std::vector<uint8_t> bytes;

  std::size_t stride() const {
    // Rounds the row's bits up to whole 32-bit words: 3088 pixels give 9264 bytes with no padding,
    // 1 pixel gives 4 with one byte of it.
    return (static_cast<std::size_t>(width) * 24 + 31) / 32 * 4;
  }
  uint8_t* pixel(int32_t x, int32_t y) {
    return bytes.data() + static_cast<std::size_t>(y) * stride() +
           3 * static_cast<std::size_t>(x);
  }
};

Dib24 blank_dib(int32_t width, int32_t height) {
  Dib24 dib{width, height, {}};
  // resize zeroes the new bytes, so padding that a later filler does not write stays 0.
  dib.bytes.resize(dib.stride() * static_cast<std::size_t>(height));
  return dib;
}

std::size_t index_bytes(int32_t width, int32_t height) {
  // One byte per index, rows again padded to four: a width of 3087 takes 3088 bytes.
  return (static_cast<std::size_t>(width) * 8 + 31) / 32 * 4 *
         static_cast<std::size_t>(height);
}

// Smooth light and colour fields, a finer texture whose strength varies over
// the picture, and sensor noise of about one level: 780 thousand colours in
// 3088 x 2056 pixels, hardly two neighbours alike, as in a photograph.
Dib24 synthetic_photograph(int32_t width, int32_t height) {
  // One seeded generator feeds the waves and then the noise, so the picture repeats from run to
  // run, and adding or reordering a draw changes what follows. The standard leaves the
  // distributions' algorithms open, so another library may give another picture.
  std::mt19937 random(2056);
  std::uniform_real_distribution<double> unit(0, 1);
  struct Wave {
    double fx, fy, phase, amplitude;
  };
  auto waves = [&](int count, double frequency, double amplitude) {
    std::vector<Wave> w;
    for (int i = 0; i < count; ++i) {
      // Frequencies fall between -frequency and +frequency in cycles per picture, as positions run
      // from 0 to 1; amplitudes fall between half and one and a half times the one given, as a
      // fraction of full brightness.
      w.push_back({(unit(random) * 2 - 1) * frequency,
                   (unit(random) * 2 - 1) * frequency, unit(random) * 6.283,
                   amplitude * (0.5 + unit(random))});
    }
    return w;
  };
  const auto light = waves(6, 3.0, 0.12);
  const auto texture = waves(8, 40.0, 0.01);
  const auto chroma_a = waves(4, 2.0, 0.03);
  const auto chroma_b = waves(4, 2.0, 0.03);
  auto sum = [](const std::vector<Wave>& w, double x, double y) {
    double s = 0;
    for (const Wave& v : w) {
      s += v.amplitude * std::sin(6.283 * (v.fx * x + v.fy * y) + v.phase);
    }
    return s;
  };
  std::normal_distribution<double> noise(0, 1.0);
  Dib24 dib = blank_dib(width, height);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      const double fx = double(x) / width;
      const double fy = double(y) / height;
      // The last factor swings between 0 and 1, so the fine texture fades out in places and is
      // full in others.
      const double l =
          0.45 + sum(light, fx, fy) +
          sum(texture, fx, fy) *
              (0.5 + 0.5 * std::sin(6.283 * (fx * 1.3 + fy * 0.7)));
      const double a = sum(chroma_a, fx, fy) + 0.05;
      const double b = sum(chroma_b, fx, fy) - 0.03;
      auto level = [&](double v) {
        // The noise is added after scaling, so its deviation of 1.0 is one level. The waves can
        // reach past both ends, and without the clamp 256 would wrap to 0 in the byte.
        const long q = std::lround(v * 255 + noise(random));
        return static_cast<uint8_t>(std::clamp(q, 0L, 255L));
      };
      uint8_t* p = dib.pixel(x, y);
      p[0] = level(l + 1.8 * b);
      p[1] = level(l - 0.35 * a - 0.7 * b);
      p[2] = level(l + 1.4 * a);
    }
  }
  return dib;
}

// Made on the first call and then shared by the photograph rows. An unreadable or short file is
// reported on stderr and the synthetic picture stands in, so the rows still run, unlike those in
// option_diffusion_bench.cpp.
const Dib24& photograph() {
  static const Dib24 dib = [] {
    constexpr int32_t kWidth = 3088;
    constexpr int32_t kHeight = 2056;
    if (const char* path = std::getenv("KVO_BENCH_PHOTO")) {
      Dib24 read = blank_dib(kWidth, kHeight);  // 9264-byte rows: no padding
      if (std::FILE* file = std::fopen(path, "rb")) {
        const std::size_t got =
            std::fread(read.bytes.data(), 1, read.bytes.size(), file);
        std::fclose(file);
        if (got == read.bytes.size()) return read;
      }
      std::fprintf(stderr, "KVO_BENCH_PHOTO: cannot read %s\n", path);
    }
    return synthetic_photograph(kWidth, kHeight);
  }();
  return dib;
}

Dib24 random_colours(int32_t width, int32_t height) {
  std::mt19937 random(6000);
  Dib24 dib = blank_dib(width, height);
  for (uint8_t& byte : dib.bytes) byte = static_cast<uint8_t>(random());
  return dib;
}

// 6000 x 4000 pixels of random colours: hardly any colour comes twice.
const Dib24& random_picture() {
  static const Dib24 dib = random_colours(6000, 4000);
  return dib;
}

// A palette fitted to a picture, as a host would make one: the mean colours
// of the 256 fullest cells of a 16 x 16 x 16 grid.
std::vector<uint8_t> fitted_palette(const Dib24& dib) {
  struct Cell {
    uint64_t count = 0, blue = 0, green = 0, red = 0;
  };
  std::vector<Cell> cells(4096);
  const std::size_t stride = dib.stride();
  for (int32_t y = 0; y < dib.height; ++y) {
    const uint8_t* p = dib.bytes.data() + static_cast<std::size_t>(y) * stride;
    for (int32_t x = 0; x < dib.width; ++x, p += 3) {
      // The top four bits of each channel make the cell number: red 200, green 100, blue 50 give
      // 12, 6 and 3, so 12 x 256 + 6 x 16 + 3 = 3171 of 4096.
      Cell& c = cells[(p[2] >> 4) << 8 | (p[1] >> 4) << 4 | p[0] >> 4];
      ++c.count;
      c.blue += p[0];
      c.green += p[1];
      c.red += p[2];
    }
  }
  std::sort(cells.begin(), cells.end(),
            [](const Cell& a, const Cell& b) { return a.count > b.count; });
  std::vector<uint8_t> palette;
  for (std::size_t k = 0; k < 256; ++k) {
    const Cell& c = cells[k];
    // With fewer than 256 occupied cells the tail of the palette comes from empty ones; dividing
    // by 1 makes those black.
    const uint64_t n = std::max<uint64_t>(c.count, 1);
    palette.insert(palette.end(), {static_cast<uint8_t>(c.blue / n),
                                   static_cast<uint8_t>(c.green / n),
                                   static_cast<uint8_t>(c.red / n), 0});
  }
  return palette;
}

std::vector<uint8_t> random_palette() {
  std::mt19937 random(256);
  std::vector<uint8_t> palette(1024);
  for (uint8_t& byte : palette) byte = static_cast<uint8_t>(random());
  return palette;
}

// The top-left corner of a picture as a picture of its own.
Dib24 crop(const Dib24& from, int32_t side) {
  Dib24 dib = blank_dib(side, side);
  for (int32_t y = 0; y < side; ++y) {
    // Rows are copied one at a time because the strides differ, 192 bytes against 18,000 for a
    // side of 64. The side must not exceed either dimension of the source.
    std::memcpy(dib.pixel(0, y),
                from.bytes.data() + static_cast<std::size_t>(y) * from.stride(),
                3 * static_cast<std::size_t>(side));
  }
  return dib;
}

void memcpy_bytes(benchmark::State& state, const std::vector<uint8_t>& bytes) {
  std::vector<uint8_t> copy(bytes.size());
  for (auto _ : state) {
    std::memcpy(copy.data(), bytes.data(), bytes.size());
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() *
                          static_cast<int64_t>(bytes.size()));
}

// A whole run of sliced calls, as a host makes it.
void map_whole_picture(benchmark::State& state, const Dib24& dib,
                       const std::vector<uint8_t>& palette) {
  std::vector<uint8_t> indices(index_bytes(dib.width, dib.height));
  int64_t calls = 0;
  for (auto _ : state) {
    // VRAMCopyPalMode takes the row to start from and returns the row to go on from, so a picture
    // is done when that reaches the height. calls rises by one per call and is averaged over the
    // iterations below.
    for (int32_t row = 0; row < dib.height; ++calls) {
      row = VRAMCopyPalMode(
          dib.bytes.data(), indices.data(), dib.width, dib.height,
          static_cast<int32_t>(palette.size() / 4), palette.data(), row);
      if (row == 0) state.SkipWithError("refused");
    }
    benchmark::DoNotOptimize(indices.data());
  }
  const int64_t pixels = int64_t{dib.width} * dib.height;
  state.SetBytesProcessed(state.iterations() *
                          static_cast<int64_t>(dib.bytes.size()));
  // The rate is pixels per second and the inversion turns it into seconds per pixel: 6,348,928
  // pixels in 12.7 ms come to about 2e-9.
  state.counters["ns_per_pixel"] = benchmark::Counter(
      static_cast<double>(pixels * state.iterations()),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["calls"] =
      static_cast<double>(calls) / static_cast<double>(state.iterations());
}

void BM_MemcpyPhotograph(benchmark::State& state) {
  memcpy_bytes(state, photograph().bytes);
}
BENCHMARK(BM_MemcpyPhotograph)->Unit(benchmark::kMillisecond);

void BM_CopyPalModePhotograph(benchmark::State& state) {
  // The library may enter this function several times while it settles on an iteration count; the
  // static keeps the palette from being fitted again.
  static const std::vector<uint8_t> palette = fitted_palette(photograph());
  map_whole_picture(state, photograph(), palette);
  // Counted once after the loop, outside the timing, to show how many colours the mapped picture
  // had.
  state.counters["colours"] = VRAMCountColor(
      photograph().bytes.data(), photograph().width, photograph().height);
}
BENCHMARK(BM_CopyPalModePhotograph)->Unit(benchmark::kMillisecond);

void BM_MemcpyRandomPicture(benchmark::State& state) {
  memcpy_bytes(state, random_picture().bytes);
}
BENCHMARK(BM_MemcpyRandomPicture)->Unit(benchmark::kMillisecond);

void BM_CopyPalModeRandomPicture(benchmark::State& state) {
  static const std::vector<uint8_t> palette = random_palette();
  map_whole_picture(state, random_picture(), palette);
}
// Two fixed iterations over 24 million pixels, in place of the library's own search for a count.
BENCHMARK(BM_CopyPalModeRandomPicture)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

// Small pictures of random colours, every pixel its own search.
const Dib24& small_picture(int32_t side) {
  // Both crops are made on the first call, which also needs the 72,000,000-byte random picture.
  // Any side but 1 yields the 64-pixel picture, so a new Arg needs a new case here.
  static const Dib24 one = crop(random_picture(), 1);
  static const Dib24 sixty_four = crop(random_picture(), 64);
  return side == 1 ? one : sixty_four;
}

void BM_MemcpySmallPicture(benchmark::State& state) {
  memcpy_bytes(state,
               small_picture(static_cast<int32_t>(state.range(0))).bytes);
}
BENCHMARK(BM_MemcpySmallPicture)->Arg(1)->Arg(64);

void BM_CopyPalModeSmallPicture(benchmark::State& state) {
  static const std::vector<uint8_t> palette = random_palette();
  map_whole_picture(state, small_picture(static_cast<int32_t>(state.range(0))),
                    palette);
}
BENCHMARK(BM_CopyPalModeSmallPicture)
    ->Arg(1)
    ->Arg(64)
    ->Unit(benchmark::kMicrosecond);

void count_colours(benchmark::State& state, const Dib24& dib) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        VRAMCountColor(dib.bytes.data(), dib.width, dib.height));
  }
  state.SetBytesProcessed(state.iterations() *
                          static_cast<int64_t>(dib.bytes.size()));
  state.counters["ns_per_pixel"] = benchmark::Counter(
      static_cast<double>(int64_t{dib.width} * dib.height * state.iterations()),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_CountColorPhotograph(benchmark::State& state) {
  count_colours(state, photograph());
}
BENCHMARK(BM_CountColorPhotograph)->Unit(benchmark::kMillisecond);

void BM_CountColorSmallPicture(benchmark::State& state) {
  count_colours(state, small_picture(static_cast<int32_t>(state.range(0))));
}
BENCHMARK(BM_CountColorSmallPicture)
    ->Arg(1)
    ->Arg(64)
    ->Unit(benchmark::kMicrosecond);

void BM_GetPalettePhotograph(benchmark::State& state) {
  const Dib24& dib = photograph();
  uint32_t colors[256];
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        VRAMGetPalette(dib.bytes.data(), dib.width, dib.height, colors));
  }
}
BENCHMARK(BM_GetPalettePhotograph);

#if defined(__unix__)
// The BMP writer against what it cannot do without: writing the same number
// of bytes to a fresh file, syncing it and renaming it over the last one.
struct BmpCase {
  int32_t width;
  int32_t height;
  int bits;

  std::size_t file_bytes() const {
    const std::size_t stride =
        (static_cast<std::size_t>(width) * static_cast<std::size_t>(bits) +
         31) /
        32 * 4;
    // The 14-byte file header and 40-byte info header, then four bytes for each of 2^bits palette
    // entries, then the padded rows. At 1 bit a 3088-pixel row is 386 bytes padded to 388, so the
    // file has 54 + 8 + 388 x 2056 = 797,790 bytes.
    return 54 + (std::size_t{4} << bits) +
           stride * static_cast<std::size_t>(height);
  }
};

// Photograph-sized index pictures: rows without padding at 8 bits, an odd
// width that pads every row, and the two packed depths.
constexpr std::array<BmpCase, 4> kBmpCases = {
    {{3088, 2056, 8}, {3087, 2056, 8}, {3088, 2056, 4}, {3088, 2056, 1}}};

std::filesystem::path bench_file(const char* name) {
  return std::filesystem::temp_directory_path() / name;
}

void BM_WriteSyncRename(benchmark::State& state) {
  const BmpCase& c = kBmpCases[static_cast<std::size_t>(state.range(0))];
  const std::vector<uint8_t> bytes(c.file_bytes(), 0x5A);
  const std::string temporary = bench_file("kvo_bench_plain.tmp").string();
  const std::string target = bench_file("kvo_bench_plain.bmp").string();
  for (auto _ : state) {
    const int descriptor =
        open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The steps run left to right and stop at the first failure, and a short write counts as one.
    // The sync comes before the rename, so the target name does not pass to data still waiting to
    // be written.
    if (descriptor < 0 ||
        write(descriptor, bytes.data(), bytes.size()) !=
            static_cast<ssize_t>(bytes.size()) ||
        fsync(descriptor) != 0 || close(descriptor) != 0 ||
        std::rename(temporary.c_str(), target.c_str()) != 0) {
      state.SkipWithError("write failed");
      break;
    }
  }
  std::remove(target.c_str());
  state.SetBytesProcessed(state.iterations() *
                          static_cast<int64_t>(bytes.size()));
}
// The argument is an index into kBmpCases, so the range must match its length. Wall time is used
// because waiting for the disk costs hardly any processor time.
BENCHMARK(BM_WriteSyncRename)
    ->DenseRange(0, 3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_SaveFileBMPW(benchmark::State& state) {
  const BmpCase& c = kBmpCases[static_cast<std::size_t>(state.range(0))];
  std::mt19937 random(c.bits);
  std::vector<uint8_t> indices(index_bytes(c.width, c.height));
  for (uint8_t& index : indices) {
    // One index per byte at each depth, kept below 2^bits: 0 to 15 at 4 bits, 0 or 1 at 1 bit.
    index = static_cast<uint8_t>(random() & ((1u << c.bits) - 1));
  }
  const std::vector<uint8_t> palette = random_palette();
  const std::filesystem::path target = bench_file("kvo_bench_save.bmp");
  // Held in a variable so that c_str() stays valid through the loop.
  const std::wstring path = target.wstring();
  for (auto _ : state) {
    if (VRAMSaveFileBMPW(path.c_str(), indices.data(), c.width, c.height,
                         c.bits, palette.data()) != 1) {
      state.SkipWithError("save failed");
      break;
    }
  }
  std::filesystem::remove(target);
  // Credits the size of the whole file, the same as BM_WriteSyncRename for this case, so the two
  // rates compare directly.
  state.SetBytesProcessed(state.iterations() *
                          static_cast<int64_t>(c.file_bytes()));
}
BENCHMARK(BM_SaveFileBMPW)
    ->DenseRange(0, 3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
#endif

}  // namespace
