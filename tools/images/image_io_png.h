#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "images/argb_image.h"

namespace kvodither {

inline constexpr uint8_t kPngSignature[8] = {0x89, 'P',  'N',  'G',
                                             '\r', '\n', 0x1A, '\n'};

// Decodes a whole PNG file held in memory: grey, grey with alpha, palette,
// RGB and RGBA, 1 to 16 bits, interlaced or not. A tRNS chunk becomes alpha;
// 16-bit samples are scaled to 8 bits with rounding; gamma chunks are not
// applied, the samples are taken as they are stored. Throws Failure naming
// `path` for a truncated or damaged file and for a picture beyond the limit.
ArgbImage decode_png(std::span<const uint8_t> bytes, const std::string& path);

// Encodes 8-bit RGBA, or RGB when every pixel is opaque. The colour bits of
// transparent pixels are kept, as the library keeps them.
std::vector<uint8_t> encode_png(const ArgbImage& image);

}  // namespace kvodither
