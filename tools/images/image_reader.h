#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "images/argb_image.h"
#include "images/image_format.h"
#include "progress/progress_bar.h"

namespace kvodither {

// The format the bytes start as (PNG, JPEG, GIF, WebP, TIFF, BMP or
// Netpbm), whatever the
// file's name; empty for anything else.
std::optional<ImageFormat> sniff_format(std::span<const uint8_t> bytes);

// Decodes a picture held in memory; throws Failure naming `name`.
ArgbImage decode_image(std::span<const uint8_t> bytes, const std::string& name,
                       ProgressBar& bar = ProgressBar::silent());

// Reads and decodes a picture file, "-" meaning standard input. Throws
// Failure naming the file: not found, not a picture the tool reads,
// truncated, damaged or too large.
ArgbImage read_image(const std::string& path,
                     ProgressBar& bar = ProgressBar::silent());

}  // namespace kvodither
