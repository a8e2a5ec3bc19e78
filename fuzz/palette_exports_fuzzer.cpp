// Fuzzes the exports on 24-bit DIBs: VRAMCopyPalMode, VRAMCountColor and
// VRAMGetPalette. Each input decodes to one call with its sizes, palette,
// start row and picture, every buffer of exactly the size the header states.
// The file makes two targets: fuzz_palette_mapping, where every input is a
// VRAMCopyPalMode call (each call prepares its working tables, so these runs
// are slow), and fuzz_color_census for the other two (KVO_FUZZ_MAPPING 0).
// On every run:
//   - a refused call returns 0 and leaves every buffer byte for byte as it
//     was;
//   - an accepted VRAMCopyPalMode writes, for every pixel from `startRow` on,
//     the index that the nearest-colour rule and its tie-break give (worked
//     out here from the rules, independently of the library), and leaves the
//     rows before `startRow` and every row's padding as they were; resumed at
//     every row it returns, a few rows per call, it gives the indices of a
//     single call; with the processor's features masked it gives the same;
//   - VRAMCountColor returns the number of distinct colours, VRAMGetPalette
//     the first 256 in its scan order, and neither writes past what it
//     returns.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "frame/cpu_features.h"
#include "frame/working_memory.h"
#include "fuzz_check.h"
#include "input_bytes.h"
#include "kvoDither.h"
#include "palette/palette_mapping.h"
#include "slicing_clock.h"

namespace kvo::fuzz {
namespace {

enum class Operation : uint8_t { kCopyPalMode, kCountColor, kGetPalette };

constexpr int64_t kMaxBytes = 1 << 18;

int64_t stride_of(int32_t width, int bits) {
  return (int64_t{width} * bits + 31) / 32 * 4;
}

struct Case {
  Operation op;
  int32_t width;
  int32_t height;
  int32_t palette_count;
  int32_t start_row;
};

bool refused(const Case& c) {
  if (c.width < 1 || c.height < 1) return true;
  if (int64_t{c.width} * c.height > INT32_MAX) return true;
  if (c.op != Operation::kCopyPalMode) return false;
  return c.palette_count < 1 || c.palette_count > 256 || c.start_row < 0 ||
         c.start_row >= c.height;
}

struct Buffers {
  std::vector<uint8_t> source;
  std::vector<uint8_t> indices;
  std::vector<uint8_t> palette;
  std::vector<uint32_t> colors;
  bool operator==(const Buffers&) const = default;
};

int32_t call_export(const Case& c, Buffers& b, int32_t start_row) {
  switch (c.op) {
    case Operation::kCopyPalMode:
      return VRAMCopyPalMode(b.source.data(), b.indices.data(), c.width,
                             c.height, c.palette_count, b.palette.data(),
                             start_row);
    case Operation::kCountColor:
      return VRAMCountColor(b.source.data(), c.width, c.height);
    case Operation::kGetPalette:
      return VRAMGetPalette(b.source.data(), c.width, c.height,
                            b.colors.data());
  }
  std::abort();
}

struct Rgb {
  int red;
  int green;
  int blue;
};

Rgb pixel_at(const Buffers& b, int64_t stride, int32_t x, int32_t y) {
  const uint8_t* p = b.source.data() + y * stride + 3 * int64_t{x};
  return {p[2], p[1], p[0]};
}

Rgb entry_at(const Buffers& b, int i) {
  const uint8_t* e = b.palette.data() + 4 * i;
  return {e[2], e[1], e[0]};
}

int square(int v) { return v * v; }

// Whether the later entry `c` displaces the earlier `b`, both at the same
// distance from the pixel: the channel rule on the pixel's greatest channel
// (on two tying for greatest, the one the value above or below 128 picks),
// or for a grey pixel the light or the dark grey rule.
bool candidate_wins(Rgb pixel, Rgb c, Rgb b) {
  auto nearer = [](int v, int candidate, int best) {
    return square(v - candidate) < square(v - best);
  };
  const bool red = nearer(pixel.red, c.red, b.red);
  const bool green = nearer(pixel.green, c.green, b.green);
  const bool blue = nearer(pixel.blue, c.blue, b.blue);
  const int r = pixel.red;
  const int g = pixel.green;
  const int bl = pixel.blue;
  if (r > g && r > bl) return red;
  if (g > r && g > bl) return green;
  if (bl > r && bl > g) return blue;
  if (r == bl && r > g) return r > 128 ? red : blue;
  if (g == bl && g > r) return bl > 128 ? blue : green;
  if (r == g && r > bl) return g > 128 ? green : red;
  if (r >= 128) {
    return c.green >= b.green && c.red + c.green >= b.red + b.green;
  }
  return c.blue >= b.blue && c.red + c.green <= b.red + b.green;
}

int nearest_index(const Buffers& b, int count, Rgb pixel) {
  int best = 0;
  int best_distance = 0x30000;
  for (int i = 0; i < count; ++i) {
    const Rgb e = entry_at(b, i);
    const int distance = square(pixel.red - e.red) +
                         square(pixel.green - e.green) +
                         square(pixel.blue - e.blue);
    if (distance < best_distance) {
      best = i;
      best_distance = distance;
      if (distance == 0) return i;
    } else if (distance == best_distance &&
               candidate_wins(pixel, e, entry_at(b, best))) {
      best = i;
    }
  }
  return best;
}

uint32_t key_of(Rgb p) {
  return static_cast<uint32_t>(p.red << 16 | p.green << 8 | p.blue);
}

// The export resumed at each of its results until the last row is done.
Buffers map_to_the_end(const Case& c, Buffers b) {
  int32_t next = c.start_row;
  do {
    const int32_t result = call_export(c, b, next);
    KVO_FUZZ_CHECK(result > next && result <= c.height);
    next = result;
  } while (next < c.height);
  return b;
}

// The same mapping in at most two calls (each allocates its working
// tables), resumed at every returned row.
Buffers map_in_slices(const Case& c, Buffers b) {
  const int32_t rows_per_call = 1 + (c.height - 1) / 2;
  int32_t next = c.start_row;
  do {
    SlicingClock clock{0, static_cast<uint64_t>(rows_per_call)};
    const int32_t result = map_to_palette(
        b.source.data(), b.indices.data(), c.width, c.height, c.palette_count,
        b.palette.data(), next, clock.source(), heap_working_memory());
    KVO_FUZZ_CHECK(result == std::min(next + rows_per_call, c.height));
    next = result;
  } while (next < c.height);
  return b;
}

void check_mapping(const Case& c, const Buffers& before, const Buffers& after) {
  const int64_t source_stride = stride_of(c.width, 24);
  const int64_t index_stride = stride_of(c.width, 8);
  for (int32_t y = 0; y < c.height; ++y) {
    for (int64_t x = 0; x < index_stride; ++x) {
      const std::size_t at = static_cast<std::size_t>(y * index_stride + x);
      if (y < c.start_row || x >= c.width) {
        KVO_FUZZ_CHECK(after.indices[at] == before.indices[at]);
      } else {
        const Rgb pixel =
            pixel_at(before, source_stride, static_cast<int32_t>(x), y);
        KVO_FUZZ_CHECK(after.indices[at] ==
                       nearest_index(before, c.palette_count, pixel));
      }
    }
  }
}

void check_census(const Case& c, const Buffers& before, const Buffers& after,
                  int32_t result) {
  const int64_t stride = stride_of(c.width, 24);
  if (c.op == Operation::kCountColor) {
    std::vector<uint32_t> keys;
    for (int32_t y = 0; y < c.height; ++y) {
      for (int32_t x = 0; x < c.width; ++x) {
        keys.push_back(key_of(pixel_at(before, stride, x, y)));
      }
    }
    std::sort(keys.begin(), keys.end());
    const auto distinct = std::unique(keys.begin(), keys.end()) - keys.begin();
    KVO_FUZZ_CHECK(result == distinct);
    return;
  }
  std::vector<uint32_t> found;
  for (int32_t y = c.height - 1; y >= 0 && found.size() < 256; --y) {
    for (int32_t x = 0; x < c.width && found.size() < 256; ++x) {
      const uint32_t key = key_of(pixel_at(before, stride, x, y));
      if (std::find(found.begin(), found.end(), key) == found.end()) {
        found.push_back(key);
      }
    }
  }
  KVO_FUZZ_CHECK(result == static_cast<int32_t>(found.size()));
  for (std::size_t i = 0; i < 256; ++i) {
    KVO_FUZZ_CHECK(after.colors[i] ==
                   (i < found.size() ? found[i] : before.colors[i]));
  }
}

int run_one(const uint8_t* data, std::size_t size) {
  InputBytes in(data, size);
  Case c{};
#if KVO_FUZZ_MAPPING
  c.op = Operation::kCopyPalMode;
#else
  c.op = in.flag() ? Operation::kCountColor : Operation::kGetPalette;
#endif
  // Up to 32 x 48 pixels: more than a thousand take the batched search.
  c.width = fuzzed_size(in, 32);
  c.height = fuzzed_size(in, 48);
  c.palette_count =
      in.u8() < 232 ? 1 + in.u8()
                    : in.one_of<int32_t>({0, -1, 257, INT32_MIN, INT32_MAX});
  switch (in.u8() % 6) {
    case 0:
      c.start_row = in.i32();
      break;
    case 1:
      c.start_row = c.height;
      break;
    case 2:
      c.start_row =
          c.height > 0
              ? static_cast<int32_t>(in.u32() % static_cast<uint32_t>(c.height))
              : 0;
      break;
    default:
      c.start_row = 0;
  }
  const bool refuse = refused(c);
  // Sizes below 1, or whose buffers would be too large to hand over, get
  // small buffers: only a refusal may meet them, and it must not read them.
  const bool sizes_valid =
      c.width >= 1 && c.height >= 1 && int64_t{c.width} * c.height <= kMaxBytes;
  const int64_t source_bytes =
      sizes_valid ? stride_of(c.width, 24) * c.height : kMaxBytes + 1;
  const int64_t index_bytes =
      sizes_valid ? stride_of(c.width, 8) * c.height : kMaxBytes + 1;
  if (source_bytes > kMaxBytes && !refuse) return 0;

  Buffers before;
  before.source.resize(
      static_cast<std::size_t>(source_bytes > kMaxBytes ? 64 : source_bytes));
  before.indices.assign(
      static_cast<std::size_t>(index_bytes > kMaxBytes ? 64 : index_bytes),
      0xEE);
  before.palette.resize(4 * static_cast<std::size_t>(
                                c.palette_count >= 1 && c.palette_count <= 256
                                    ? c.palette_count
                                    : 16));
  before.colors.assign(256, 0xDEADBEEFu);
  in.fill(before.palette.data(), before.palette.size());
  // Pixels near palette colours make exact matches and ties; others come
  // straight from the input.
  const uint8_t mode = in.u8();
  in.fill(before.source.data(), before.source.size());
  if ((mode & 1) != 0) {
    const std::size_t entries = before.palette.size() / 4;
    for (std::size_t i = 0; i + 2 < before.source.size(); i += 3) {
      const uint8_t* e =
          before.palette.data() + 4 * (before.source[i] % entries);
      for (std::size_t k = 0; k < 3; ++k) {
        const int wobble = (mode & 2) != 0 ? (before.source[i + k] & 3) - 1 : 0;
        before.source[i + k] = static_cast<uint8_t>(e[k] + wobble);
      }
    }
  }
  // Greys, for the two grey tie rules.
  if ((mode & 4) != 0) {
    for (std::size_t i = 0; i + 2 < before.source.size(); i += 3) {
      before.source[i + 1] = before.source[i + 2] = before.source[i];
    }
  }

  if (refuse) {
    Buffers after = before;
    KVO_FUZZ_CHECK(call_export(c, after, c.start_row) == 0);
    KVO_FUZZ_CHECK(after == before);
    return 0;
  }
  if (c.op != Operation::kCopyPalMode) {
    Buffers after = before;
    const int32_t result = call_export(c, after, 0);
    KVO_FUZZ_CHECK(after.source == before.source);
    check_census(c, before, after, result);
    return 0;
  }
  const Buffers one_call = map_to_the_end(c, before);
  KVO_FUZZ_CHECK(one_call.source == before.source &&
                 one_call.palette == before.palette);
  check_mapping(c, before, one_call);
  KVO_FUZZ_CHECK(map_in_slices(c, before) == one_call);
  // Without features to mask, the scalar run would be the same run again.
  if (cpu_features() == 0) return 0;
  const Buffers scalar = [&] {
    const ScopedCpuFeatureMask forced(~0u);
    return map_to_the_end(c, before);
  }();
  KVO_FUZZ_CHECK(scalar == one_call);
  return 0;
}

}  // namespace
}  // namespace kvo::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  return kvo::fuzz::run_one(data, size);
}
