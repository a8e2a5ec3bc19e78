#pragma once

#include <cstdint>

#include "images/argb_image.h"
#include "library_calls/named_kernels.h"
#include "progress/progress_bar.h"
#include "thresholds/bayer_matrix.h"

namespace kvodither {

// The library's reducers onto level grids, each run to completion on the
// picture in place. `steps` is the library's levels argument (steps per
// channel).

void posterize_image(ArgbImage& image, uint32_t steps, ProgressBar& bar);
// kvoDiffuseLevels, the error carried exactly between its calls.
void diffuse_image(ArgbImage& image, const DiffusionSettings& settings,
                   uint32_t steps, ProgressBar& bar);
void random_dither_image(ArgbImage& image, uint32_t steps, uint32_t seed,
                         ProgressBar& bar);
void noise_dither_image(ArgbImage& image, const ArgbImage& noise,
                        uint32_t steps, ProgressBar& bar);
void matrix_dither_image(ArgbImage& image, const ThresholdMatrix& matrix,
                         uint32_t steps, ProgressBar& bar);

}  // namespace kvodither
