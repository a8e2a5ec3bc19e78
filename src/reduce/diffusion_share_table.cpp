#include "reduce/diffusion_share_table.h"

#include <cassert>

namespace kvo {

int diffusion_share(int d, int weight, int divisor) {
  assert(weight >= 1 && weight <= 8);
  assert(divisor == 8 || divisor == 16 || divisor == 32);
  assert(d >= -ShareTable::kMaxError && d <= ShareTable::kMaxError);
  // The divisor is a power of two, so 1 / divisor, e and e x weight are all
  // exact in double and the truncation below rounds d x weight / divisor to
  // the nearest integer, halves away from zero, with no drift either way.
  const double scale = 1.0 / divisor;
  const double e = d * scale;
  const double half = e < 0 ? -0.5 : 0.5;
  return static_cast<int>(e * weight + half);
}

ShareTable build_share_table(int weight, int divisor) {
  ShareTable table{};
  for (int d = -ShareTable::kMaxError; d <= ShareTable::kMaxError; ++d) {
    table.by_error[static_cast<unsigned>(d + ShareTable::kMaxError)] =
        static_cast<int16_t>(diffusion_share(d, weight, divisor));
  }
  return table;
}

}  // namespace kvo
