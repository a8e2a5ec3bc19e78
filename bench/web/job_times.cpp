// The time of every job of the page and the package on one picture, the
// same source built natively and for WebAssembly, so that
// bench/web/ratios.sh can set the two side by side: each job runs over a
// fresh copy of the picture (the copy untimed), REPEATS times, and the
// fastest run is printed, in milliseconds, one job a line.
//   kvo_job_times PICTURE.ppm [REPEATS]   (an 8-bit binary PPM)
// With KVO_FORCE_SCALAR set the scalar references run.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "frame/cpu_features.h"
#include "kvoDither.h"

namespace {

struct Picture {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint32_t> argb;
};

// An 8-bit binary PPM without comments, as ImageMagick and the tool write.
bool read_ppm(const char* path, Picture& picture) {
  std::ifstream file(path, std::ios::binary);
  std::string magic;
  int maximum = 0;
  file >> magic >> picture.width >> picture.height >> maximum;
  file.get();
  if (!file || magic != "P6" || maximum != 255 || picture.width < 1 || picture.height < 1) return false;
  const size_t count = static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height);
  std::vector<unsigned char> bytes(count * 3);
  file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!file) return false;
  picture.argb.resize(count);
  for (size_t i = 0; i < count; ++i) {
    picture.argb[i] = 0xFF000000u | uint32_t{bytes[3 * i]} << 16 | uint32_t{bytes[3 * i + 1]} << 8 |
                      bytes[3 * i + 2];
  }
  return true;
}

// An 8 x 8 matrix of 0 to 63, each once, scattered: the same work per
// pixel as the Bayer matrix the package takes by default.
std::vector<int32_t> threshold_matrix() {
  std::vector<int32_t> cells(64);
  for (int32_t i = 0; i < 64; ++i) cells[static_cast<size_t>(i)] = (i * 37) % 64;
  return cells;
}

// A 64 x 64 grey texture of a fixed scramble of 0 to 255, 16 times each:
// the same work per pixel as the blue-noise texture the package ships.
std::vector<uint32_t> noise_texture() {
  std::vector<uint32_t> texels(64 * 64);
  for (uint32_t i = 0; i < texels.size(); ++i) {
    const uint32_t value = (i * 97u + (i >> 6) * 31u) & 0xFFu;
    texels[i] = 0xFF000000u | value * 0x010101u;
  }
  return texels;
}

const std::vector<uint32_t> kCga = {0x000000u, 0x55FFFFu, 0xFF55FFu, 0xFFFFFFu};

bool scalar_kernels_forced() {
  const char* value = std::getenv("KVO_FORCE_SCALAR");
  return value != nullptr && value[0] != '\0' && std::strcmp(value, "0") != 0;
}

// Runs a sliced export to its end.
template <typename Call>
void to_the_end(int32_t total, Call call) {
  int32_t next = 0;
  do {
    next = call(next);
  } while (next > 0 && next < total);
}

}  // namespace

int main(int argc, char** argv) {
  Picture picture;
  if (argc < 2 || argc > 3 || !read_ppm(argv[1], picture)) {
    std::fprintf(stderr, "usage: kvo_job_times PICTURE.ppm [REPEATS] (an 8-bit binary PPM)\n");
    return 2;
  }
  const int repeats = argc == 3 ? std::max(1, std::atoi(argv[2])) : 3;
  if (scalar_kernels_forced()) kvo::mask_cpu_features(~0u);
  const int32_t w = picture.width;
  const int32_t h = picture.height;
  const int32_t n = w * h;
  const std::vector<int32_t> matrix = threshold_matrix();
  const std::vector<uint32_t> noise = noise_texture();
  std::vector<uint32_t> built(256);
  const int32_t built_count = kvoBuildPalette(picture.argb.data(), w, h, 256, built.data());
  std::vector<uint8_t> indices(static_cast<size_t>(n));
  std::vector<uint32_t> zoomed(static_cast<size_t>(n) * 4);
  const auto cga = static_cast<int32_t>(kCga.size());
  // Kernel 5 (Stucki) reaches the most rows: a buffer for every kernel here.
  std::vector<int32_t> errors(static_cast<size_t>(kvoDiffusionErrorCount(w, 5)));

  using Job = std::function<void(uint32_t*)>;
  const std::vector<std::pair<const char*, Job>> jobs = {
      {"posterize 4 levels", [&](uint32_t* p) { to_the_end(n, [&](int32_t s) { return kvoImagePalette(p, w, h, 0x030303u, s); }); }},
      {"diffuse floyd-steinberg", [&](uint32_t* p) { to_the_end(n, [&](int32_t s) { return kvoDiffuseLevels(p, w, h, 0x010101u, 0, 0, 256, errors.data(), s); }); }},
      {"diffuse stucki serpentine linear", [&](uint32_t* p) { to_the_end(n, [&](int32_t s) { return kvoDiffuseLevels(p, w, h, 0x010101u, 5, 3, 256, errors.data(), s); }); }},
      {"dither onto cga", [&](uint32_t* p) { to_the_end(n, [&](int32_t s) { return kvoDiffusePalette(p, w, h, kCga.data(), cga, 0, 0, 256, nullptr, errors.data(), s); }); }},
      {"dither onto 256 built colours", [&](uint32_t* p) { to_the_end(n, [&](int32_t s) { return kvoDiffusePalette(p, w, h, built.data(), built_count, 0, 0, 256, nullptr, errors.data(), s); }); }},
      {"build a palette of 256", [&](uint32_t* p) { kvoBuildPalette(p, w, h, 256, built.data()); }},
      {"matrix 8x8", [&](uint32_t* p) { to_the_end(n, [&](int32_t s) { return kvoMatrixDither(p, w, h, matrix.data(), 8, 8, 0x010101u, s); }); }},
      {"matrix onto cga", [&](uint32_t* p) { to_the_end(n, [&](int32_t s) { return kvoOrderedPalette(p, w, h, kCga.data(), cga, matrix.data(), 8, 8, -1, indices.data(), s); }); }},
      {"bluenoise", [&](uint32_t* p) { to_the_end(n, [&](int32_t s) { return kvoBNoiseDither(p, w, h, noise.data(), 64, 64, 0x010101u, s); }); }},
      {"bluenoise onto 256 built colours", [&](uint32_t* p) { to_the_end(n, [&](int32_t s) { return kvoBNoisePalette(p, w, h, built.data(), built_count, noise.data(), 64, 64, -1, indices.data(), s); }); }},
      {"random", [&](uint32_t* p) { to_the_end(n, [&](int32_t s) { return kvoRandomDither(p, w, h, 0x010101u, 1, s); }); }},
      {"random onto cga", [&](uint32_t* p) { to_the_end(n, [&](int32_t s) { return kvoRandomPalette(p, w, h, kCga.data(), cga, 1, -1, indices.data(), s); }); }},
      {"zoom x2", [&](uint32_t* p) { kvoZoom(p, w, h, zoomed.data(), 2); }},
      {"alpha class", [&](uint32_t* p) { kvoAlphaCheck(p, w, h); }},
      {"search (no match)", [&](uint32_t* p) { kvoSearchARGB(p, w, h, 0x00000000u, 0x00FFFFFFu); }},
      {"fill", [&](uint32_t* p) { to_the_end(n, [&](int32_t s) { return kvoDrawRGB(p, w, h, 0x336699u, s); }); }},
      {"memcpy of the picture", [&](uint32_t* p) { std::memcpy(zoomed.data(), p, static_cast<size_t>(n) * 4); }},
  };
  std::vector<uint32_t> pixels;
  for (const auto& [name, job] : jobs) {
    double fastest = 1e300;
    for (int r = 0; r < repeats; ++r) {
      pixels = picture.argb;
      const auto start = std::chrono::steady_clock::now();
      job(pixels.data());
      const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
      fastest = std::min(fastest, took.count());
    }
    std::printf("%-36s %10.2f\n", name, fastest);
  }
  return 0;
}
