#pragma once

#include <cstdint>
#include <vector>

#include "images/argb_image.h"
#include "images/indexed_form.h"
#include "progress/progress_bar.h"

namespace kvodither {

// Encodes a picture as PNG: a palette PNG of the fewest bits that hold its
// colours when it has at most 256 (with a tRNS chunk for those not opaque),
// else 8-bit RGB, or RGBA when some pixel is not opaque. The colour bits of
// transparent pixels are kept, as the library keeps them.
std::vector<uint8_t> encode_png(const ArgbImage& image,
                                ProgressBar& bar = ProgressBar::silent());

// The palette PNG of an indexed picture, its palette in the order given.
std::vector<uint8_t> encode_indexed_png(
    const IndexedForm& form, ProgressBar& bar = ProgressBar::silent());

}  // namespace kvodither
