/*
 * Applies the library's level reducers to a picture in place, slice by slice. Each function binds
 * its arguments in a lambda and hands it to run_sliced, which feeds every result back as the next
 * start and moves the bar. The captures are references, which is sound because run_sliced finishes
 * before the function returns.
 */
#include "methods/reducers.h"

#include "kvoDither.h"
#include "methods/sliced_run.h"

namespace kvodither {

void posterize(ArgbImage& image, uint32_t steps, ProgressBar& bar) {
  run_sliced(image.pixel_count(), bar, [&](int32_t start) {
    return kvoImagePalette(image.pixels.data(), image.width, image.height,
                           steps, start);
  });
}

void diffuse(ArgbImage& image, const DiffusionKernel& kernel, uint32_t steps,
             ProgressBar& bar) {
  run_sliced(image.pixel_count(), bar, [&](int32_t start) {
    // The function comes from the kernel, so switching kernels needs no branch here. It must keep
    // the contract of the other calls: return the next start, above the last one and at most
    // pixel_count().
    return kernel.diffuse(image.pixels.data(), image.width, image.height, steps,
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
    // The noise picture's own size goes along with its pixels, separate from the size of the
    // image.
    return kvoBNoiseDither(image.pixels.data(), image.width, image.height,
                           noise.pixels.data(), noise.width, noise.height,
                           steps, start);
  });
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
