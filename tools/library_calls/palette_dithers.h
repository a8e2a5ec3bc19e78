#pragma once

#include <cstdint>
#include <vector>

#include "images/argb_image.h"
#include "library_calls/named_kernels.h"
#include "progress/progress_bar.h"
#include "thresholds/bayer_matrix.h"

namespace kvodither {

// The library's dithers onto a palette of 1 to 256 colours 0xRRGGBB, each
// run to completion on the picture in place: every visible pixel becomes
// its alpha byte with an entry's colour, transparent pixels stay as they
// are. `indices`, when not null, receives one byte per pixel, row-major,
// the entry each visible pixel became.

// kvoBuildPalette over the visible pixels: at most `colors` entries, dark
// to light. Empty when no pixel is visible. Throws Failure when the library
// cannot get its working memory.
std::vector<uint32_t> build_palette(const ArgbImage& image, int32_t colors);

// kvoDiffusePalette.
void diffuse_onto_palette(ArgbImage& image,
                          const std::vector<uint32_t>& palette,
                          const DiffusionSettings& settings, uint8_t* indices,
                          ProgressBar& bar);

// kvoOrderedPalette, kvoBNoisePalette and kvoRandomPalette; `spread` is 0
// to 255 or KVO_SPREAD_FROM_PALETTE.
void ordered_onto_palette(ArgbImage& image,
                          const std::vector<uint32_t>& palette,
                          const ThresholdMatrix& matrix, int32_t spread,
                          ProgressBar& bar);
void noise_onto_palette(ArgbImage& image, const std::vector<uint32_t>& palette,
                        const ArgbImage& noise, int32_t spread,
                        ProgressBar& bar);
void random_onto_palette(ArgbImage& image,
                         const std::vector<uint32_t>& palette, uint32_t seed,
                         int32_t spread, ProgressBar& bar);

}  // namespace kvodither
