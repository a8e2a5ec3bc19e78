/*
 * Wraps the library's palette builder and its four palette dithers for pictures held in memory.
 * Each dither hands run_sliced a lambda that makes one library call from a given start and returns
 * what the library returned, while the progress bar is passed along. The picture is changed in
 * place, so a caller that still needs the original must copy it first.
 */
#include "library_calls/palette_dithers.h"

#include <algorithm>
#include <cassert>

#include "kvoDither.h"
#include "library_calls/sliced_run.h"
#include "tool_errors.h"

namespace kvodither {
namespace {

// An empty palette breaks the precondition, so the empty result build_palette gives for a wholly
// transparent picture must not be passed on to a dither.
int32_t palette_count(const std::vector<uint32_t>& palette) {
  assert(!palette.empty() && palette.size() <= 256);
  return static_cast<int32_t>(palette.size());
}

}  // namespace

std::vector<uint32_t> build_palette(const ArgbImage& image, int32_t colors) {
  const bool any_visible =
      std::any_of(image.pixels.begin(), image.pixels.end(),
                  [](uint32_t pixel) { return (pixel >> 24) != 0; });
  // Settled before the library is called, so that a count of 0 further down can be reported as a
  // lack of memory.
  if (!any_visible) return {};
  // Room for 256 entries, the largest palette in use here; `colors` must not ask for more.
  uint32_t entries[256] = {};
  const int32_t count = kvoBuildPalette(image.pixels.data(), image.width,
                                        image.height, colors, entries);
  if (count == 0) throw Failure("not enough memory to build the palette");
  return std::vector<uint32_t>(entries, entries + count);
}

void diffuse_onto_palette(ArgbImage& image,
                          const std::vector<uint32_t>& palette,
                          const DiffusionSettings& settings, uint8_t* indices,
                          ProgressBar& bar) {
  // Created once, outside the lambda, because the errors left by one slice are needed by the next;
  // a fresh buffer per call would lose them at each slice boundary.
  std::vector<int32_t> errors = diffusion_errors(settings, image.width);
  run_sliced(image.pixel_count(), bar, [&](int32_t start) {
    return kvoDiffusePalette(image.pixels.data(), image.width, image.height,
                             palette.data(), palette_count(palette),
                             settings.kernel->id, settings.options,
                             settings.strength, indices, errors.data(), start);
  });
}

void ordered_onto_palette(ArgbImage& image,
                          const std::vector<uint32_t>& palette,
                          const ThresholdMatrix& matrix, int32_t spread,
                          ProgressBar& bar) {
  run_sliced(image.pixel_count(), bar, [&](int32_t start) {
    return kvoOrderedPalette(image.pixels.data(), image.width, image.height,
                             palette.data(), palette_count(palette),
                             matrix.values.data(), matrix.width, matrix.height,
                             spread, nullptr, start);
  });
}

void noise_onto_palette(ArgbImage& image, const std::vector<uint32_t>& palette,
                        const ArgbImage& noise, int32_t spread,
                        ProgressBar& bar) {
  run_sliced(image.pixel_count(), bar, [&](int32_t start) {
    return kvoBNoisePalette(image.pixels.data(), image.width, image.height,
                            palette.data(), palette_count(palette),
                            noise.pixels.data(), noise.width, noise.height,
                            spread, nullptr, start);
  });
}

void random_onto_palette(ArgbImage& image,
                         const std::vector<uint32_t>& palette, uint32_t seed,
                         int32_t spread, ProgressBar& bar) {
  run_sliced(image.pixel_count(), bar, [&](int32_t start) {
    // The seed is the same in every slice; only `start` changes between calls.
    return kvoRandomPalette(image.pixels.data(), image.width, image.height,
                            palette.data(), palette_count(palette), seed,
                            spread, nullptr, start);
  });
}

}  // namespace kvodither
