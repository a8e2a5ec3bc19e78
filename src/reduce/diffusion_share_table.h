#pragma once

#include <array>
#include <cstdint>

namespace kvo {

// The share of one kernel weight for a channel error d (-255 to 255): d x
// weight / divisor rounded to the nearest integer, halves away from 0.
int diffusion_share(int d, int weight, int divisor);

// The same for every channel error, in advance.
struct ShareTable {
  static constexpr int kMaxError = 255;

  std::array<int16_t, 2 * kMaxError + 1> by_error;

  int share(int d) const {
    return by_error[static_cast<unsigned>(d + kMaxError)];
  }
};

ShareTable build_share_table(int weight, int divisor);

}  // namespace kvo
