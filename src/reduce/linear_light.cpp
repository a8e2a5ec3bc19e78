#include "reduce/linear_light.h"

#include <cassert>

namespace kvo {
namespace {

// A linear value goes up to the next byte once it lies strictly past the
// middle of the two bytes' values.
constexpr bool above_middle(int linear, int byte) {
  return byte < 255 &&
         2 * linear > kLinearOfByte[static_cast<unsigned>(byte)] +
                          kLinearOfByte[static_cast<unsigned>(byte + 1)];
}

// The byte of the first linear value of every run of 16, fixed at compile
// time (a table of every value would outgrow some compilers' constant
// evaluation); neighbouring bytes lie at least 20 apart, so a run holds at
// most one more step.
constexpr int kRunShift = 4;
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

}  // namespace

uint8_t byte_of_linear(int linear) {
  assert(linear >= 0 && linear <= kMostLinear);
  int byte = kFirstByteOfRun[static_cast<unsigned>(linear) >> kRunShift];
  while (above_middle(linear, byte)) ++byte;
  return static_cast<uint8_t>(byte);
}

}  // namespace kvo
