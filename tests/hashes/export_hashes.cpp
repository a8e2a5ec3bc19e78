// Runs every export on fixed, seeded cases and prints one line a case: its
// name and a 64-bit FNV-1a hash of what the export returned and wrote. Two
// builds agree on every result bit exactly when their outputs are equal, so
// scripts/compare_export_hashes.sh runs this program on each build and
// kernel set and compares the lines. With KVO_FORCE_SCALAR set the scalar
// references run; the kernel set in use is named on standard error.
//   kvo_export_hashes SCRATCH_FOLDER   (VRAMSaveFileBMPW writes there)
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "frame/cpu_features.h"
#include "kvoDither.h"

namespace {

// Carries a running 64-bit hash from byte to byte, so the result depends on the order in which
// values are added. No lengths or separators go in: a case is hashed as one plain run of bytes.
class Fnv1a {
 public:
  void add_bytes(const void* data, size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) {
      value_ = (value_ ^ bytes[i]) * 0x100000001B3u;
    }
  }
  // Little-endian whatever the machine, so that the hash is of the value.
  void add(uint32_t word) {
    const unsigned char bytes[4] = {static_cast<unsigned char>(word),
                                    static_cast<unsigned char>(word >> 8),
                                    static_cast<unsigned char>(word >> 16),
                                    static_cast<unsigned char>(word >> 24)};
    add_bytes(bytes, 4);
  }
  void add(int32_t value) { add(static_cast<uint32_t>(value)); }
  // Each element is widened to a 32-bit word first, so a byte 0xAB goes in as AB 00 00 00.
  // add_bytes takes the raw bytes instead, so the two are not interchangeable for the same data.
  template <typename T>
  void add(const std::vector<T>& values) {
    for (const T value : values) add(static_cast<uint32_t>(value));
  }
  uint64_t value() const { return value_; }

 private:
  uint64_t value_ = 0xCBF29CE484222325u;
};

void print(const std::string& name, const Fnv1a& hash) {
  std::printf("%-40s %016llx\n", name.c_str(),
              static_cast<unsigned long long>(hash.value()));
}

std::string hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%06x", value);
  return text;
}

// The sizes are odd so that every twin meets its vector body, its blocks
// and its scalar tail in each row.
constexpr int32_t kWidth = 203;
constexpr int32_t kHeight = 61;
constexpr int32_t kPixels = kWidth * kHeight;

// Random ARGB pixels with the alphas a reducer must tell apart: transparent
// ones with colour bits, alpha 1 and 254, opaque greys and random values.
std::vector<uint32_t> test_picture(uint32_t seed) {
  // The standard fixes the number sequence of std::mt19937 for a given seed, but leaves the
  // results of the distribution classes to each library, so the raw output gives the same picture
  // everywhere. Each pixel takes two draws, the colour first and the kind second, in separate
  // statements that fix their order.
  std::mt19937 generator(seed);
  std::vector<uint32_t> pixels(kPixels);
  for (uint32_t& pixel : pixels) {
    const uint32_t colour = static_cast<uint32_t>(generator()) & 0x00FFFFFFu;
    switch (generator() % 8) {
      case 0:
        pixel = colour;
        break;
      case 1:
        pixel = 0x01000000u | colour;
        break;
      case 2:
        // Multiplying the low byte by 0x010101 copies it into all three channels: 0x7F gives
        // 0x7F7F7F.
        pixel = 0xFE000000u | (colour & 0xFFu) * 0x010101u;
        break;
      case 3:
        pixel = 0xFF000000u | (colour & 0xFFu) * 0x010101u;
        break;
      default:
        pixel = 0xFF000000u | colour;
    }
  }
  return pixels;
}

using SlicedCall = int32_t (*)(uint32_t*, int32_t);

// Runs a sliced export to the end, hashing each result it returns.
template <typename Call>
void run_sliced(Fnv1a& hash, Call call) {
  // Each call starts at the index the one before it returned. The loop makes at least one call and
  // ends when the result reaches kPixels, or is 0 or negative, so a 0 cannot send it back to the
  // start forever. The result that ends the loop is hashed too.
  int32_t next = 0;
  do {
    next = call(next);
    hash.add(next);
  } while (next > 0 && next < kPixels);
}

// The bytes differ between the channels in 0x010204 and 0x07030F, so that mixing up two channels
// can show in the hash; in the others they are equal.
constexpr uint32_t kLevels[] = {0x010101u, 0x030303u, 0x010204u, 0x07030Fu,
                                0x0F0F0Fu, 0x202020u, 0xFFFFFFu};

// The export works in place, so each level count gets a fresh copy of the same picture; reusing
// the buffer would make each hash depend on the case before it.
void hash_posterize() {
  for (const uint32_t levels : kLevels) {
    std::vector<uint32_t> pixels = test_picture(1);
    Fnv1a hash;
    run_sliced(hash, [&](int32_t start) {
      return kvoImagePalette(pixels.data(), kWidth, kHeight, levels, start);
    });
    hash.add(pixels);
    print("kvoImagePalette " + hex(levels), hash);
  }
}

void hash_diffusion() {
  using Diffuser =
      int32_t (*)(uint32_t*, int32_t, int32_t, uint32_t, int32_t) noexcept;
  const struct {
    const char* name;
    Diffuser call;
  } kernels[] = {{"kvoDiffFlDither", &kvoDiffFlDither},
                 {"kvoDiffBuDither", &kvoDiffBuDither},
                 {"kvoDiffS2Dither", &kvoDiffS2Dither},
                 {"kvoDiffAtDither", &kvoDiffAtDither}};
  for (const auto& kernel : kernels) {
    for (const uint32_t levels : {0x010101u, 0x030303u, 0x07030Fu}) {
      std::vector<uint32_t> pixels = test_picture(2);
      Fnv1a hash;
      run_sliced(hash, [&](int32_t start) {
        return kernel.call(pixels.data(), kWidth, kHeight, levels, start);
      });
      hash.add(pixels);
      print(std::string(kernel.name) + " " + hex(levels), hash);
    }
  }
}

void hash_random_dither() {
  for (const uint32_t levels : {0x010101u, 0x030303u, 0x010204u}) {
    std::vector<uint32_t> pixels = test_picture(3);
    Fnv1a hash;
    run_sliced(hash, [&](int32_t start) {
      return kvoRandomDither(pixels.data(), kWidth, kHeight, levels, 12345u,
                             start);
    });
    hash.add(pixels);
    print("kvoRandomDither " + hex(levels), hash);
  }
}

void hash_blue_noise() {
  std::mt19937 generator(4);
  struct Texture {
    int32_t width, height;
  };
  // One generator fills both textures in turn, so the noise of the 7 x 5 one depends on the 64 x
  // 64 one coming first. Both are narrower than the picture, so a row has more pixels than the
  // texture has columns.
  for (const Texture texture : {Texture{64, 64}, Texture{7, 5}}) {
    std::vector<uint32_t> noise(
        static_cast<size_t>(texture.width * texture.height));
    for (uint32_t& texel : noise) texel = static_cast<uint32_t>(generator());
    for (const uint32_t levels : kLevels) {
      std::vector<uint32_t> pixels = test_picture(5);
      Fnv1a hash;
      run_sliced(hash, [&](int32_t start) {
        return kvoBNoiseDither(pixels.data(), kWidth, kHeight, noise.data(),
                               texture.width, texture.height, levels, start);
      });
      hash.add(pixels);
      print("kvoBNoiseDither " + std::to_string(texture.width) + "x" +
                std::to_string(texture.height) + " " + hex(levels),
            hash);
    }
  }
}

// The 8 x 8 Bayer matrix, and a 5 x 3 matrix of signed values that repeat
// and fall outside 0 .. N - 1.
void hash_matrix_dither() {
  std::vector<int32_t> bayer(64);
  for (uint32_t y = 0; y < 8; ++y) {
    for (uint32_t x = 0; x < 8; ++x) {
      // The lowest bits of x and y land in the highest bits of the value, which puts neighbouring
      // cells far apart. Column 1 of row 0 gets 1 << 5 = 32, column 0 of row 1 gets 32 | 16 = 48,
      // and column 1 of row 1, where the XOR is 0, gets 16. Every value from 0 to 63 occurs once.
      uint32_t value = 0;
      for (uint32_t bit = 0; bit < 3; ++bit) {
        const uint32_t xb = (x >> bit) & 1u;
        const uint32_t yb = (y >> bit) & 1u;
        value |= ((xb ^ yb) << (2 * (2 - bit) + 1)) | (yb << (2 * (2 - bit)));
      }
      bayer[y * 8 + x] = static_cast<int32_t>(value);
    }
  }
  const std::vector<int32_t> odd = {3,   -1, 7, 0, 14,  2,  2, 9,
                                    100, 5,  1, 6, -40, 11, 4};
  struct Matrix {
    const char* name;
    const std::vector<int32_t>* cells;
    int32_t width, height;
  };
  for (const Matrix matrix :
       {Matrix{"8x8", &bayer, 8, 8}, Matrix{"5x3", &odd, 5, 3}}) {
    for (const uint32_t levels : kLevels) {
      std::vector<uint32_t> pixels = test_picture(6);
      Fnv1a hash;
      run_sliced(hash, [&](int32_t start) {
        return kvoMatrixDither(pixels.data(), kWidth, kHeight,
                               matrix.cells->data(), matrix.width,
                               matrix.height, levels, start);
      });
      hash.add(pixels);
      print(std::string("kvoMatrixDither ") + matrix.name + " " + hex(levels),
            hash);
    }
  }
}

// The threshold dithers onto a palette: black and white, 16 colours and 256
// with a duplicate (the top bytes noise), the derived spread and a fixed one,
// pixels and index plane.
void hash_palette_thresholds() {
  std::mt19937 generator(8);
  std::vector<uint32_t> many(256);
  for (uint32_t& entry : many) entry = static_cast<uint32_t>(generator());
  // The same colour at indices 17 and 200 makes the index plane show which of two equal entries is
  // taken. The 16-colour palette is cut from entries 0 to 15, so this duplicate does not reach it.
  many[200] = many[17];
  const std::vector<uint32_t> few(many.begin(), many.begin() + 16);
  const std::vector<uint32_t> black_white = {0x000000u, 0xFFFFFFu};
  const std::vector<int32_t> matrix = {3, -1, 7, 0, 14, 2, 2, 9,
                                       100, 5, 1, 6, -40, 11, 4};
  const std::vector<uint32_t> noise = test_picture(9);
  struct Palette {
    const char* name;
    const std::vector<uint32_t>* entries;
  };
  for (const Palette palette : {Palette{"2", &black_white},
                                Palette{"16", &few}, Palette{"256", &many}}) {
    const auto count = static_cast<int32_t>(palette.entries->size());
    for (const int32_t spread : {KVO_SPREAD_FROM_PALETTE, 60}) {
      for (const int dither : {0, 1, 2}) {
        std::vector<uint32_t> pixels = test_picture(10);
        // With a fill of 0, a cell that the export skipped would look like index 0; 0xEE lies
        // outside the palettes of 2 and 16 colours.
        std::vector<uint8_t> indices(kPixels, 0xEE);
        Fnv1a hash;
        // The lambda's return type is deduced, so the three branches must return the same type.
        // The array of names below has to keep their order.
        run_sliced(hash, [&](int32_t start) {
          const uint32_t* entries = palette.entries->data();
          if (dither == 0) {
            return kvoOrderedPalette(pixels.data(), kWidth, kHeight, entries,
                                     count, matrix.data(), 5, 3, spread,
                                     indices.data(), start);
          }
          if (dither == 1) {
            return kvoBNoisePalette(pixels.data(), kWidth, kHeight, entries,
                                    count, noise.data(), 29, 7, spread,
                                    indices.data(), start);
          }
          return kvoRandomPalette(pixels.data(), kWidth, kHeight, entries,
                                  count, 12345, spread, indices.data(), start);
        });
        hash.add(pixels);
        hash.add(indices);
        const char* names[] = {"kvoOrderedPalette", "kvoBNoisePalette",
                               "kvoRandomPalette"};
        print(std::string(names[dither]) + " " + palette.name + " " +
                  std::to_string(spread),
              hash);
      }
    }
  }
}

void hash_pixel_utilities() {
  const std::vector<uint32_t> picture = test_picture(7);
  for (const int32_t factor : {1, 2, 3, 4, 5, 8, 9}) {
    const int32_t width = 37;
    const int32_t height = 11;
    // The result is factor times as wide and as high: 9 turns 37 x 11 into 333 x 99. The fill
    // makes pixels that the export did not write show in the hash.
    std::vector<uint32_t> destination(
        static_cast<size_t>(width * factor * height * factor), 0xDEADBEEFu);
    Fnv1a hash;
    hash.add(
        kvoZoom(picture.data(), width, height, destination.data(), factor));
    hash.add(destination);
    print("kvoZoom x" + std::to_string(factor), hash);
  }

  // These pictures differ by one pixel at a time near the end: first alpha 0 at index 12380, then
  // alpha 0x80 at 12381 as well. A scan from the front has to get nearly through the picture
  // before it can tell them apart.
  std::vector<uint32_t> opaque = picture;
  for (uint32_t& pixel : opaque) pixel |= 0xFF000000u;
  std::vector<uint32_t> with_transparent = opaque;
  with_transparent[kPixels - 3] &= 0x00FFFFFFu;
  std::vector<uint32_t> with_partial = with_transparent;
  with_partial[kPixels - 2] = 0x80FFFFFFu;
  Fnv1a alpha;
  for (const std::vector<uint32_t>* pixels :
       std::initializer_list<const std::vector<uint32_t>*>{
           &opaque, &with_transparent, &with_partial, &picture}) {
    alpha.add(kvoAlphaCheck(pixels->data(), kWidth, kHeight));
    alpha.add(kvoAlphaCheck(pixels->data() + 1, kWidth - 1, 1));
  }
  print("kvoAlphaCheck", alpha);

  Fnv1a search;
  const uint32_t last = picture[kPixels - 1];
  for (const auto& [low, high] :
       {std::pair{0u, 0xFFFFFFFFu}, std::pair{last, last},
        std::pair{0xFE000000u, 0xFEFFFFFFu},
        std::pair{0x00000001u, 0x0000FFFFu},
        std::pair{0xFFFFFFFFu, 0x00FFFFFFu}}) {
    search.add(kvoSearchARGB(picture.data(), kWidth, kHeight, low, high));
    search.add(
        kvoSearchARGB(picture.data() + 5, kWidth - 5, kHeight - 1, high, low));
  }
  print("kvoSearchARGB", search);

  // The last colour has alpha bits, which the export ORs in.
  for (const uint32_t color : {0x000000u, 0x3366CCu, 0xFFFFFFu, 0x80FF00FFu}) {
    std::vector<uint32_t> pixels = picture;
    Fnv1a hash;
    run_sliced(hash, [&](int32_t start) {
      return kvoDrawRGB(pixels.data(), kWidth, kHeight, color, start);
    });
    hash.add(pixels);
    print("kvoDrawRGB " + hex(color), hash);
  }
}

// Rounds a row up to whole 32-bit words, so the division has to come before the multiplication by
// 4. 203 pixels of 24 bits are 4872 bits, which gives 4903 / 32 = 153 words or 612 bytes, 3 of
// them padding. The width is widened first so that the product cannot overflow 32 bits.
int64_t dib_stride(int32_t width, int32_t bits) {
  return (int64_t{width} * bits + 31) / 32 * 4;
}

// A 24-bit DIB, bottom-up rows padded to 4 bytes, of few or of many colours.
std::vector<uint8_t> test_dib(uint32_t seed, uint32_t colour_mask) {
  std::mt19937 generator(seed);
  std::vector<uint8_t> dib(
      static_cast<size_t>(dib_stride(kWidth, 24) * kHeight));
  // The padding bytes get noise too. A mask of 0xC0 leaves each byte four values, 0, 64, 128 and
  // 192, and so at most 4 x 4 x 4 = 64 colours; 0xFF keeps every value.
  for (uint8_t& byte : dib) {
    byte = static_cast<uint8_t>(generator() & colour_mask);
  }
  return dib;
}

void hash_palette_exports(const std::string& scratch) {
  const std::vector<uint8_t> many = test_dib(8, 0xFFu);
  const std::vector<uint8_t> few = test_dib(9, 0xC0u);
  const int64_t index_stride = dib_stride(kWidth, 8);

  // This generator also fills the index planes of the BMP cases at the end, so a change to the
  // palette's size or to the order of those cases changes their hashes.
  std::mt19937 generator(10);
  std::vector<uint8_t> palette(256 * 4);
  for (uint8_t& byte : palette) byte = static_cast<uint8_t>(generator());
  for (const int32_t count : {1, 2, 16, 17, 200, 256}) {
    for (const auto* source : {&many, &few}) {
      std::vector<uint8_t> indices(static_cast<size_t>(index_stride * kHeight),
                                   0xAB);
      Fnv1a hash;
      int32_t row = 0;
      // The position counts rows, not pixels, so run_sliced with its limit of kPixels does not fit
      // here; otherwise the end conditions are the same.
      do {
        row = VRAMCopyPalMode(source->data(), indices.data(), kWidth, kHeight,
                              count, palette.data(), row);
        hash.add(row);
      } while (row > 0 && row < kHeight);
      hash.add(indices);
      print("VRAMCopyPalMode " + std::to_string(count) +
                (source == &many ? " many" : " few"),
            hash);
    }
  }

  for (const auto* source : {&many, &few}) {
    const char* name = source == &many ? " many" : " few";
    Fnv1a count;
    count.add(VRAMCountColor(source->data(), kWidth, kHeight));
    count.add(VRAMCountColor(source->data(), 13, 7));
    print(std::string("VRAMCountColor") + name, count);
    std::vector<uint32_t> colours(256, 0x5A5A5A5Au);
    Fnv1a colors;
    colors.add(VRAMGetPalette(source->data(), kWidth, kHeight, colours.data()));
    colors.add(colours);
    print(std::string("VRAMGetPalette") + name, colors);
  }

  const std::string path = scratch + "/export_hashes.bmp";
  // Widening char by char is right only for ASCII, which main makes sure of before it calls this.
  const std::wstring wide(path.begin(), path.end());
  for (const int32_t bits : {1, 4, 8}) {
    std::vector<uint8_t> indices(static_cast<size_t>(index_stride * kHeight));
    for (uint8_t& index : indices) {
      index = static_cast<uint8_t>(generator() & ((1u << bits) - 1));
    }
    Fnv1a hash;
    hash.add(VRAMSaveFileBMPW(wide.c_str(), indices.data(), kWidth, kHeight,
                              bits, palette.data()));
    // If the file cannot be opened, bytes stays empty and the hash covers just the returned value.
    std::ifstream file(path, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(file),
                                  std::istreambuf_iterator<char>()};
    hash.add_bytes(bytes.data(), bytes.size());
    print("VRAMSaveFileBMPW " + std::to_string(bits) + " bits", hash);
    std::remove(path.c_str());
  }
}

// KVO_FORCE_SCALAR as the test programs read it: set to anything but "" or
// "0", the run uses the scalar references. (The program links no GoogleTest,
// which the tests' own reading comes with.)
bool scalar_kernels_forced() {
  const char* value = std::getenv("KVO_FORCE_SCALAR");
  return value != nullptr && value[0] != '\0' && std::strcmp(value, "0") != 0;
}

// AVX2 is asked first, as it also wins in the choice of kernels. The answer follows the current
// mask, so main has to apply the mask before it calls this.
const char* kernel_set_in_use() {
  if (kvo::cpu_has(kvo::kCpuAvx2)) return "avx2";
  if (kvo::cpu_has(kvo::kCpuNeon)) return "neon";
  return "scalar";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kvo_export_hashes SCRATCH_FOLDER\n");
    return 2;
  }
  for (const char* c = argv[1]; *c != '\0'; ++c) {
    if (static_cast<unsigned char>(*c) >= 0x80) {
      std::fprintf(
          stderr,
          "kvo_export_hashes: the scratch folder's name must be ASCII\n");
      return 2;
    }
  }
  // Masking must come before the first export, so that every case runs on the same kernels, and
  // before the line that names the set in use.
  if (scalar_kernels_forced()) kvo::mask_cpu_features(~0u);
  std::fprintf(stderr, "kvo_export_hashes: %s kernels\n", kernel_set_in_use());
  Fnv1a version;
  version.add(kvoDitherVersion());
  print("kvoDitherVersion", version);
  hash_posterize();
  hash_diffusion();
  hash_random_dither();
  hash_blue_noise();
  hash_matrix_dither();
  hash_palette_thresholds();
  hash_pixel_utilities();
  hash_palette_exports(argv[1]);
  // printf may only have filled a buffer, so a failed write, for instance on a full disk, can come
  // to light as late as this flush; the exit code then tells the caller that lines may be missing.
  return std::fflush(stdout) == 0 ? 0 : 1;
}
