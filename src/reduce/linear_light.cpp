#include "reduce/linear_light.h"

#include <limits>

namespace kvo::linear_light_detail {
namespace {

constexpr int twice_middle_above(int byte) {
  return byte < 255 ? kLinearOfByte[static_cast<unsigned>(byte)] +
                          kLinearOfByte[static_cast<unsigned>(byte + 1)]
                    : std::numeric_limits<int32_t>::max();
}

// A linear value goes up to the next byte once it lies strictly past the
// middle of the two bytes' values.
constexpr bool above_middle(int linear, int byte) {
  return 2 * linear > twice_middle_above(byte);
}

// Every neighbouring pair of bytes lies at least 20 apart (more than a run
// of 16), which byte_of_linear's single step relies on.
constexpr bool bytes_lie_apart() {
  for (int byte = 0; byte < 255; ++byte) {
    if (kLinearOfByte[static_cast<unsigned>(byte + 1)] -
            kLinearOfByte[static_cast<unsigned>(byte)] <
        1 << kRunShift) {
      return false;
    }
  }
  return true;
}
static_assert(bytes_lie_apart());

}  // namespace

// Fixed at compile time (a table of every value would outgrow some
// compilers' constant evaluation).
constexpr std::array<uint8_t, (kMostLinear >> kRunShift) + 1> kFirstByteOfRun =
    [] {
      std::array<uint8_t, (kMostLinear >> kRunShift) + 1> bytes{};
      int byte = 0;
      for (unsigned run = 0; run < bytes.size(); ++run) {
        while (above_middle(static_cast<int>(run << kRunShift), byte)) ++byte;
        bytes[run] = static_cast<uint8_t>(byte);
      }
      return bytes;
    }();

constexpr std::array<int32_t, 256> kTwiceMiddleAbove = [] {
  std::array<int32_t, 256> middles{};
  for (int byte = 0; byte < 256; ++byte) {
    middles[static_cast<unsigned>(byte)] = twice_middle_above(byte);
  }
  return middles;
}();

}  // namespace kvo::linear_light_detail
