#pragma once

#include <cstdint>

namespace kvo {

// Channel access on 0xAARRGGBB pixels.
constexpr uint32_t kAlphaMask = 0xFF000000u;

constexpr bool is_transparent(uint32_t pixel) { return (pixel & kAlphaMask) == 0; }
constexpr int red_of(uint32_t pixel) { return static_cast<int>((pixel >> 16) & 0xFFu); }
constexpr int green_of(uint32_t pixel) { return static_cast<int>((pixel >> 8) & 0xFFu); }
constexpr int blue_of(uint32_t pixel) { return static_cast<int>(pixel & 0xFFu); }

// The pixel's alpha byte with new red, green and blue (each 0 to 255).
constexpr uint32_t with_channels(uint32_t pixel, int red, int green, int blue) {
  return (pixel & kAlphaMask) | (static_cast<uint32_t>(red) << 16) |
         (static_cast<uint32_t>(green) << 8) | static_cast<uint32_t>(blue);
}

}  // namespace kvo
