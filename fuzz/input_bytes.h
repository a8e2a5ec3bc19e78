#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>

namespace kvo::fuzz {

// Reads a fuzzer's input as a stream of values. Past its end every value
// reads as 0, so any input, the empty one too, decodes to some case.
class InputBytes {
 public:
  InputBytes(const uint8_t* data, std::size_t size) : at_(data), left_(size) {}

  uint8_t u8() {
    if (left_ == 0) return 0;
    --left_;
    return *at_++;
  }
  uint16_t u16() { return static_cast<uint16_t>(u8() | u8() << 8); }
  uint32_t u32() { return u16() | static_cast<uint32_t>(u16()) << 16; }
  int32_t i32() { return static_cast<int32_t>(u32()); }
  bool flag() { return (u8() & 1) != 0; }

  // One of `choices`, picked by the next byte.
  template <typename T>
  T one_of(std::initializer_list<T> choices) {
    return choices.begin()[u8() % choices.size()];
  }

  // Fills `bytes` from the input, repeating what is left when it runs short
  // (zeros once nothing is left), so that a short input still paints a
  // whole picture.
  void fill(void* bytes, std::size_t count) {
    if (count == 0) return;
    auto* out = static_cast<uint8_t*>(bytes);
    if (left_ == 0) {
      std::memset(out, 0, count);
      return;
    }
    for (std::size_t i = 0; i < count; ++i) out[i] = at_[i % left_];
    const std::size_t used = count < left_ ? count : left_;
    at_ += used;
    left_ -= used;
  }

  std::size_t left() const { return left_; }

 private:
  const uint8_t* at_;
  std::size_t left_;
};

// A picture side or a count as a fuzzer should try it: mostly small, so that
// a run stays fast, and now and then one of the values at which the checks
// must hold (0, negative, the limits of the signed 32-bit products).
inline int32_t fuzzed_size(InputBytes& in, int32_t small_limit) {
  const uint8_t choice = in.u8();
  if (choice < 224) return 1 + choice % small_limit;
  return in.one_of<int32_t>({0, -1, INT32_MIN, INT32_MAX, 46340, 46341, 65536,
                             65537, 32768, 1 << 30, 2, small_limit + 1});
}

}  // namespace kvo::fuzz
