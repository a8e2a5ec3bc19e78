#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "argb_image.h"
#include "bayer_matrix.h"
#include "progress_bar.h"

namespace kvodither {

// The library's eight reducers, each run to completion on the picture in
// place. `steps` is the library's levels argument (steps per channel).

enum class DiffusionKernel { floyd_steinberg, burkes, sierra2, atkinson };

std::optional<DiffusionKernel> kernel_by_name(std::string_view name);
std::string_view kernel_name(DiffusionKernel kernel);

void posterize(ArgbImage& image, uint32_t steps, ProgressBar& bar);
void diffuse(ArgbImage& image, DiffusionKernel kernel, uint32_t steps,
             ProgressBar& bar);
void random_dither(ArgbImage& image, uint32_t steps, uint32_t seed,
                   ProgressBar& bar);
void noise_dither(ArgbImage& image, const ArgbImage& noise, uint32_t steps,
                  ProgressBar& bar);
void matrix_dither(ArgbImage& image, const ThresholdMatrix& matrix,
                   uint32_t steps, ProgressBar& bar);

// The library's bound on a matrix dither's 32-bit threshold arithmetic:
// the largest step count times the matrix's cells must not exceed this.
inline constexpr int64_t kMatrixThresholdLimit = 8421503;

bool matrix_fits_steps(const ThresholdMatrix& matrix, uint32_t steps);

}  // namespace kvodither
