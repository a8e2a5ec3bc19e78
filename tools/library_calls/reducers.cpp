/*
 * Runs the library's reducers over a whole picture in place, each through run_sliced. Every
 * function wraps its library call in a lambda that takes only the start position, while the other
 * arguments stay the same from slice to slice. The result of one call is the start of the next, up
 * to pixel_count(). A Failure partway leaves the slices already done in the picture.
 */
#include "library_calls/reducers.h"

#include "kvoDither.h"
#include "library_calls/sliced_run.h"

namespace kvodither {

void posterize_image(ArgbImage& image, uint32_t steps, ProgressBar& bar) {
  run_sliced(image.pixel_count(), bar, [&](int32_t start) {
    return kvoImagePalette(image.pixels.data(), image.width, image.height,
                           steps, start);
  });
}

void diffuse_image(ArgbImage& image, const DiffusionSettings& settings,
                   uint32_t steps, ProgressBar& bar) {
  // The error buffer is made once, outside the lambda, so that what one call leaves in it reaches
  // the next. Made inside, each slice would begin with fresh errors. settings.kernel is
  // dereferenced unchecked, so it must be set.
  std::vector<int32_t> errors = diffusion_errors(settings, image.width);
  run_sliced(image.pixel_count(), bar, [&](int32_t start) {
    return kvoDiffuseLevels(image.pixels.data(), image.width, image.height,
                            steps, settings.kernel->id, settings.options,
                            settings.strength, errors.data(), start);
  });
}

void random_dither_image(ArgbImage& image, uint32_t steps, uint32_t seed,
                   ProgressBar& bar) {
  // Nothing else in the tool draws from rand(), so the run's sequence
  // depends on the seed alone, however the calls fall.
  run_sliced(image.pixel_count(), bar, [&](int32_t start) {
    return kvoRandomDither(image.pixels.data(), image.width, image.height,
                           steps, seed, start);
  });
}

void noise_dither_image(ArgbImage& image, const ArgbImage& noise, uint32_t steps,
                  ProgressBar& bar) {
  run_sliced(image.pixel_count(), bar, [&](int32_t start) {
    return kvoBNoiseDither(image.pixels.data(), image.width, image.height,
                           noise.pixels.data(), noise.width, noise.height,
                           steps, start);
  });
}

void matrix_dither_image(ArgbImage& image, const ThresholdMatrix& matrix,
                   uint32_t steps, ProgressBar& bar) {
  run_sliced(image.pixel_count(), bar, [&](int32_t start) {
    return kvoMatrixDither(image.pixels.data(), image.width, image.height,
                           matrix.values.data(), matrix.width, matrix.height,
                           steps, start);
  });
}

}  // namespace kvodither
