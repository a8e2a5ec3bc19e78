#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "images/argb_image.h"

namespace kvodither {

// The whole content of a file. Throws Failure naming `path` when it does not
// exist, is a folder or cannot be read.
std::vector<uint8_t> read_file(const std::string& path);

// Whether the bytes start as a PNG or a JPEG file does.
bool looks_like_image(std::span<const uint8_t> bytes);

// Decodes a PNG or JPEG file held in memory; throws Failure naming `path`.
ArgbImage decode_image(std::span<const uint8_t> bytes, const std::string& path);

// Reads a PNG or JPEG file, told apart by its first bytes whatever its name.
// Throws Failure naming `path`: not found, not a PNG or JPEG image,
// truncated, damaged or too large.
ArgbImage read_image(const std::string& path);

}  // namespace kvodither
