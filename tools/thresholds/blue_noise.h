#pragma once

#include <cstdint>
#include <vector>

#include "images/argb_image.h"

namespace kvodither {

// The rank of every cell of a side x side void-and-cluster pattern, 0 to
// side * side - 1, each rank once: the cells of rank below k form a
// well-spread pattern of k dots for every k, the property that makes it blue
// noise. side is 16 to 256.
std::vector<int32_t> void_and_cluster_ranks(int32_t side);

// The tool's built-in noise texture for kvoBNoiseDither: the 64 x 64
// void-and-cluster ranks scaled to 0 to 255 (each value 16 times), the same
// in red, green and blue so that grey stays grey, alpha 255.
inline constexpr int32_t kBuiltinNoiseSide = 64;
ArgbImage builtin_blue_noise();

}  // namespace kvodither
