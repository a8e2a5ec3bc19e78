// Fuzzes kvoDiffuseLevels and kvoDiffusePalette. Each input decodes to one
// call: which export, the sizes, kernel, options, strength, palette, start,
// picture and error buffer (from the input at a start above 0, as a host's
// mistake may leave it; or none). On every run:
//   - a refused call returns 0 and leaves the picture, the index plane and
//     the error buffer byte for byte as they were;
//   - every visible pixel the walk reaches becomes its own alpha byte with
//     the RGB of a palette entry, its index naming an entry of that RGB, or
//     with levels in every channel, whatever the error buffer held; a
//     transparent pixel and its index byte stay as they were;
//   - resumed at every position it returns, a few rows per call, a run from
//     0 gives the bytes of a single call, error buffer included; the scalar
//     kernels give the same as the twins the processor runs, from any buffer.
#include <cstdint>
#include <optional>
#include <vector>

#include "frame/working_memory.h"
#include "fuzz_check.h"
#include "input_bytes.h"
#include "kvoDither.h"
#include "reduce/level_option_diffusion.h"
#include "reduce/palette_diffusion.h"
#include "slicing_clock.h"

namespace kvo::fuzz {
namespace {

constexpr int64_t kMostPixels = 1 << 12;
constexpr uint8_t kUntouchedIndex = 0x5A;

struct Case {
  bool onto_palette;
  int32_t width;
  int32_t height;
  uint32_t levels;
  int32_t kernel;
  uint32_t options;
  int32_t strength;
  int32_t palette_count;
  bool with_indices;
  bool with_errors;
  int32_t start;
};

Case decode(InputBytes& in) {
  Case c{};
  c.onto_palette = in.flag();
  c.width = fuzzed_size(in, 40);
  c.height = fuzzed_size(in, 24);
  c.levels = in.u32();
  const uint8_t kernel = in.u8();
  c.kernel = kernel < 250 ? kernel % 9 : in.one_of<int32_t>({-1, 9, INT32_MIN});
  const uint8_t options = in.u8();
  c.options = options < 250 ? options % 4u : in.u32();
  const uint8_t strength = in.u8();
  c.strength = strength < 128   ? KVO_FULL_STRENGTH
               : strength < 250 ? strength % 257
                                : in.one_of<int32_t>({-1, 257, INT32_MAX});
  c.palette_count = fuzzed_size(in, 256);
  c.with_indices = in.u8() < 224;
  c.with_errors = in.u8() < 248;
  const uint8_t start = in.u8();
  const int64_t count = int64_t{c.width} * c.height;
  c.start = start < 160 ? 0
            : start < 250 && count > 0 && count <= INT32_MAX
                ? static_cast<int32_t>(in.u32() % count)
                : in.one_of<int32_t>({-1, INT32_MAX, static_cast<int32_t>(count)});
  return c;
}

struct Result {
  std::vector<uint32_t> pixels;
  std::vector<uint8_t> indices;
  std::vector<int32_t> errors;
};

// One run from c.start to the end, `rows_per_call` rows a call (0: one call
// with a clock that never runs out); nullopt when the first call refuses.
std::optional<Result> run(const Case& c, const std::vector<uint32_t>& input,
                          const std::vector<uint32_t>& palette,
                          const std::vector<int32_t>& errors,
                          uint64_t rows_per_call,
                          const PaletteDiffusionKernels& kernels,
                          const LevelDiffusionKernels& level_kernels) {
  Result result{input, std::vector<uint8_t>(input.size(), kUntouchedIndex),
                errors};
  uint32_t* pixels = result.pixels.data();
  uint8_t* indices = c.with_indices ? result.indices.data() : nullptr;
  int32_t* error_values = c.with_errors ? result.errors.data() : nullptr;
  int32_t position = c.start;
  bool first = true;
  for (;;) {
    SlicingClock clock{0, rows_per_call == 0 ? UINT64_MAX : rows_per_call};
    const int32_t next =
        c.onto_palette
            ? diffuse_onto_palette(pixels, c.width, c.height, palette.data(),
                                   c.palette_count, c.kernel, c.options,
                                   c.strength, indices, error_values,
                                   position, clock.source(),
                                   heap_working_memory(), kernels)
            : diffuse_levels_with_options(pixels, c.width, c.height, c.levels,
                                          c.kernel, c.options, c.strength,
                                          error_values, position,
                                          clock.source(), heap_working_memory(),
                                          level_kernels);
    if (next == 0) {
      KVO_FUZZ_CHECK(first && result.pixels == input &&
                     result.errors == errors);
      for (const uint8_t index : result.indices) {
        KVO_FUZZ_CHECK(index == kUntouchedIndex);
      }
      return std::nullopt;
    }
    KVO_FUZZ_CHECK(next > position && next % c.width == 0);
    first = false;
    if (next == c.width * c.height) return result;
    position = next;
  }
}

}  // namespace
}  // namespace kvo::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kvo::fuzz;
  InputBytes in(data, size);
  const Case c = decode(in);
  const int64_t count = int64_t{c.width} * c.height;
  const bool sized = c.width >= 1 && c.height >= 1 && count <= kMostPixels;
  std::vector<uint32_t> palette(257);
  in.fill(palette.data(), palette.size() * sizeof(uint32_t));
  // A picture too large to hold here gets one pixel: the call must refuse
  // it on its sizes before it reads a byte.
  std::vector<uint32_t> input(sized ? static_cast<size_t>(count) : 1);
  in.fill(input.data(), input.size() * sizeof(uint32_t));
  // A buffer of the size the count gives (one value when it refuses), its
  // values from the input: a call from 0 must clear them, a later one must
  // keep every pixel on the levels or the palette whatever they are.
  const int64_t error_count =
      sized ? kvoDiffusionErrorCount(c.width, c.kernel) : 0;
  std::vector<int32_t> errors(
      static_cast<size_t>(error_count > 0 ? error_count : 1));
  in.fill(errors.data(), errors.size() * sizeof(int32_t));
  if (!sized && count > 0 && count <= INT32_MAX && c.start >= 0 &&
      c.start < count) {
    return 0;  // a picture too large to hold here that the call would accept
  }

  const kvo::PaletteDiffusionKernels& chosen =
      kvo::choose_kernels(kvo::kPaletteDiffusionFamily);
  const kvo::LevelDiffusionKernels& chosen_levels =
      kvo::choose_kernels(kvo::kLevelDiffusionFamily);
  const std::optional<Result> whole =
      run(c, input, palette, errors, 0, chosen, chosen_levels);
  if (!whole) return 0;  // run() saw that the refusal wrote nothing
  KVO_FUZZ_CHECK(sized);

  for (size_t i = 0; i < input.size(); ++i) {
    const uint32_t before = input[i];
    const uint32_t after = whole->pixels[i];
    if ((before >> 24) == 0) {
      KVO_FUZZ_CHECK(after == before);
      KVO_FUZZ_CHECK(whole->indices[i] == kUntouchedIndex);
      continue;
    }
    KVO_FUZZ_CHECK((after >> 24) == (before >> 24));
    // From a start inside a row every later pixel of the walk is visited;
    // from inside a right-to-left row that is not every later index.
    if (c.start % c.width != 0 || i < static_cast<size_t>(c.start)) {
      continue;
    }
    if (!c.onto_palette) {
      // A pixel on the levels is its own nearest level.
      uint32_t again = after;
      KVO_FUZZ_CHECK(kvoImagePalette(&again, 1, 1, c.levels, 0) == 1 &&
                     again == after);
    } else if (c.with_indices) {
      const uint8_t index = whole->indices[i];
      KVO_FUZZ_CHECK(index < c.palette_count);
      KVO_FUZZ_CHECK(((palette[index] ^ after) & 0xFFFFFFu) == 0);
    }
  }

  // A run from 0 owns its buffer, so resuming it anywhere it returns gives
  // the bytes of one call. A buffer the input made up holds values no run
  // reaches, which the hold at the start of each later call may cut
  // differently: from it only the picture's invariants above hold.
  if (c.start == 0) {
    const std::optional<Result> sliced =
        run(c, input, palette, errors, 1 + size % 3, chosen, chosen_levels);
    KVO_FUZZ_CHECK(sliced && sliced->pixels == whole->pixels &&
                   sliced->indices == whole->indices &&
                   sliced->errors == whole->errors);
  }
  const std::optional<Result> scalar =
      run(c, input, palette, errors, 0, kvo::kPaletteDiffusionScalar,
          kvo::kLevelDiffusionScalar);
  KVO_FUZZ_CHECK(scalar && scalar->pixels == whole->pixels &&
                 scalar->indices == whole->indices &&
                 scalar->errors == whole->errors);
  return 0;
}
