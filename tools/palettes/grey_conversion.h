#pragma once

#include <cstdint>
#include <vector>

#include "images/argb_image.h"

namespace kvodither {

// Grey and black and white from a colour picture in one step: the picture
// is turned grey, then dithered onto a ramp of greys.

// `count` (2 to 256) evenly spaced greys 0xRRGGBB from black to white, the
// levels --levels gives a channel: trunc(i * 255.0 / (count - 1) + 0.5),
// the last one 255.
std::vector<uint32_t> grey_ramp(int32_t count);

// Each visible pixel's red, green and blue become its luma
// (19595 R + 38470 G + 7471 B + 32768) >> 16, the weights 0.299, 0.587 and
// 0.114 of Rec. 601 in 16-bit fixed point, as Pillow's mode L has it, so
// that a result can be held against that tool's on the same greys. Alpha
// is kept; transparent pixels stay as they are.
void convert_to_grey(ArgbImage& image);

}  // namespace kvodither
