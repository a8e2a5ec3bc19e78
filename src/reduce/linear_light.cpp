#include "reduce/linear_light.h"

#include <cassert>

namespace kvo {
namespace {

// Every linear value's byte, fixed at compile time: a value goes up to the
// next byte once it lies strictly past the middle of the two bytes' values.
constexpr std::array<uint8_t, kMostLinear + 1> kByteOfLinear = [] {
  std::array<uint8_t, kMostLinear + 1> bytes{};
  int byte = 0;
  for (int linear = 0; linear <= kMostLinear; ++linear) {
    while (byte < 255 &&
           2 * linear > kLinearOfByte[static_cast<unsigned>(byte)] +
                            kLinearOfByte[static_cast<unsigned>(byte + 1)]) {
      ++byte;
    }
    bytes[static_cast<unsigned>(linear)] = static_cast<uint8_t>(byte);
  }
  return bytes;
}();

}  // namespace

uint8_t byte_of_linear(int linear) {
  assert(linear >= 0 && linear <= kMostLinear);
  return kByteOfLinear[static_cast<unsigned>(linear)];
}

}  // namespace kvo
