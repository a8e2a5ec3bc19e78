#pragma once

#include <cstdint>

#include "images/argb_image.h"
#include "methods/diffusion_kernels.h"
#include "progress/progress_bar.h"
#include "thresholds/bayer_matrix.h"

namespace kvodither {

// The library's eight reducers, each run to completion on the picture in
// place. `steps` is the library's levels argument (steps per channel).

void posterize(ArgbImage& image, uint32_t steps, ProgressBar& bar);
void diffuse(ArgbImage& image, const DiffusionKernel& kernel, uint32_t steps,
             ProgressBar& bar);
void random_dither(ArgbImage& image, uint32_t steps, uint32_t seed,
                   ProgressBar& bar);
void noise_dither(ArgbImage& image, const ArgbImage& noise, uint32_t steps,
                  ProgressBar& bar);
void matrix_dither(ArgbImage& image, const ThresholdMatrix& matrix,
                   uint32_t steps, ProgressBar& bar);

}  // namespace kvodither
