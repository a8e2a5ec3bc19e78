/*
 * Gives the library's reducer calls one common shape: a picture changed in place, a step count and
 * a progress bar. Each reducer wraps its call in a callable that takes a start position and
 * returns the library's int32_t, and run_sliced drives it with the pixel count and the bar. The
 * callables capture by reference, so pictures and matrices are not copied for a run.
 */
#include "reducers.h"

#include "kvoDither.h"
#include "level_options.h"
#include "sliced_run.h"

namespace kvodither {

// The match is exact and case-sensitive. kernel_name gives back the same spellings, so a new
// kernel needs an entry in both and in diffuse's switch.
std::optional<DiffusionKernel> kernel_by_name(std::string_view name) {
  if (name == "floyd-steinberg") return DiffusionKernel::floyd_steinberg;
  if (name == "burkes") return DiffusionKernel::burkes;
  if (name == "sierra2") return DiffusionKernel::sierra2;
  if (name == "atkinson") return DiffusionKernel::atkinson;
  return std::nullopt;
}

std::string_view kernel_name(DiffusionKernel kernel) {
  switch (kernel) {
    case DiffusionKernel::floyd_steinberg:
      return "floyd-steinberg";
    case DiffusionKernel::burkes:
      return "burkes";
    case DiffusionKernel::sierra2:
      return "sierra2";
    case DiffusionKernel::atkinson:
      return "atkinson";
  }
  return "";
}

void posterize(ArgbImage& image, uint32_t steps, ProgressBar& bar) {
  run_sliced(image.pixel_count(), bar, [&](int32_t start) {
    return kvoImagePalette(image.pixels.data(), image.width, image.height,
                           steps, start);
  });
}

void diffuse(ArgbImage& image, DiffusionKernel kernel, uint32_t steps,
             ProgressBar& bar) {
  using Diffuser = int32_t (*)(uint32_t*, int32_t, int32_t, uint32_t, int32_t);
  // A starting value keeps the pointer set even if no case matches.
  Diffuser diffuser = kvoDiffFlDither;
  switch (kernel) {
    case DiffusionKernel::floyd_steinberg:
      diffuser = kvoDiffFlDither;
      break;
    case DiffusionKernel::burkes:
      diffuser = kvoDiffBuDither;
      break;
    case DiffusionKernel::sierra2:
      diffuser = kvoDiffS2Dither;
      break;
    case DiffusionKernel::atkinson:
      diffuser = kvoDiffAtDither;
      break;
  }
  run_sliced(image.pixel_count(), bar, [&](int32_t start) {
    return diffuser(image.pixels.data(), image.width, image.height, steps,
                    start);
  });
}

void random_dither(ArgbImage& image, uint32_t steps, uint32_t seed,
                   ProgressBar& bar) {
  // Nothing else in the tool draws from rand(), so the run's sequence
  // depends on the seed alone, however the calls fall.
  run_sliced(image.pixel_count(), bar, [&](int32_t start) {
    return kvoRandomDither(image.pixels.data(), image.width, image.height,
                           steps, seed, start);
  });
}

void noise_dither(ArgbImage& image, const ArgbImage& noise, uint32_t steps,
                  ProgressBar& bar) {
  run_sliced(image.pixel_count(), bar, [&](int32_t start) {
    // The texture is passed read-only with its own width and height; only image is written.
    return kvoBNoiseDither(image.pixels.data(), image.width, image.height,
                           noise.pixels.data(), noise.width, noise.height,
                           steps, start);
  });
}

bool matrix_fits_steps(const ThresholdMatrix& matrix, uint32_t steps) {
  // The product is taken in 64 bits so that it cannot wrap before the comparison. A 16 x 16 matrix
  // has 256 cells, so up to 32896 steps fit: 32896 * 256 = 8421376, while 32897 gives 8421632.
  // matrix_dither does not repeat this test, so it belongs before that call.
  return int64_t{largest_step_count(steps)} * matrix.cells() <=
         kMatrixThresholdLimit;
}

void matrix_dither(ArgbImage& image, const ThresholdMatrix& matrix,
                   uint32_t steps, ProgressBar& bar) {
  run_sliced(image.pixel_count(), bar, [&](int32_t start) {
    return kvoMatrixDither(image.pixels.data(), image.width, image.height,
                           matrix.values.data(), matrix.width, matrix.height,
                           steps, start);
  });
}

}  // namespace kvodither
