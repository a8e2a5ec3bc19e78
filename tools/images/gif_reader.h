#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "images/argb_image.h"
#include "progress/progress_bar.h"

namespace kvodither {

// Decodes the first frame of a GIF (87a or 89a) with giflib, laid on its
// logical screen (grown to hold a frame that reaches beyond it, as Pillow
// grows it): what the frame does not cover takes the screen's
// background colour, or is transparent when the frame has a transparent
// index, as the pixels of that index are. Of a file of several frames the
// first is read, and a note on stderr says so. Throws Failure naming
// `name`.
ArgbImage decode_gif(std::span<const uint8_t> bytes, const std::string& name,
                     ProgressBar& bar = ProgressBar::silent());

}  // namespace kvodither
