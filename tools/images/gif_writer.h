#pragma once

#include <cstdint>
#include <vector>

#include "images/argb_image.h"
#include "images/indexed_form.h"
#include "progress/progress_bar.h"

namespace kvodither {

// Encodes a picture of at most 256 colours as a GIF of one frame: its
// colours as the frame's colour table (of the fewest bits that hold them)
// and, when some pixel is fully transparent, one transparent index for all
// of them. Throws Failure for a picture of more colours, or of partly
// transparent pixels, which a GIF cannot hold.
std::vector<uint8_t> encode_gif(const ArgbImage& image,
                                ProgressBar& bar = ProgressBar::silent());

// The GIF of an indexed picture, its palette in the order given, a colour
// that is not opaque being the transparent index.
std::vector<uint8_t> encode_indexed_gif(
    const IndexedForm& form, ProgressBar& bar = ProgressBar::silent());

}  // namespace kvodither
