#include "images/indexed_form.h"

#include <algorithm>
#include <array>

namespace kvodither {
namespace {

// An open-addressed set of at most 256 pixel values in 1024 slots, so a
// probe ends after a few steps, each value numbered in the order it first
// appears.
class ColorSet {
 public:
  // The number of `value`, added when new; -1 when the set holds 256 others.
  int find_or_add(uint32_t value) {
    size_t slot = (value * 2654435761u) >> 22;
    while (numbers_[slot] >= 0) {
      if (values_[slot] == value) return numbers_[slot];
      slot = (slot + 1) & (kSlots - 1);
    }
    if (count_ == 256) return -1;
    values_[slot] = value;
    numbers_[slot] = static_cast<int16_t>(count_);
    in_order_[size_t(count_)] = value;
    return count_++;
  }

  int count() const { return count_; }
  uint32_t value(int number) const { return in_order_[size_t(number)]; }

 private:
  static constexpr size_t kSlots = 1024;
  std::array<uint32_t, kSlots> values_{};
  std::array<int16_t, kSlots> numbers_ = filled(-1);
  std::array<uint32_t, 256> in_order_{};
  int count_ = 0;

  static constexpr std::array<int16_t, kSlots> filled(int16_t value) {
    std::array<int16_t, kSlots> array{};
    array.fill(value);
    return array;
  }
};

}  // namespace

std::optional<IndexedForm> indexed_form(const ArgbImage& image) {
  ColorSet set;
  IndexedForm form;
  form.width = image.width;
  form.height = image.height;
  form.indices.resize(image.pixels.size());
  // Neighbouring pixels so often repeat a value that the last one is kept
  // aside.
  uint32_t last_value = 0;
  int last_number = -1;
  for (size_t i = 0; i < image.pixels.size(); ++i) {
    const uint32_t value = image.pixels[i];
    if (last_number < 0 || value != last_value) {
      last_number = set.find_or_add(value);
      if (last_number < 0) return std::nullopt;
      last_value = value;
    }
    form.indices[i] = static_cast<uint8_t>(last_number);
  }
  std::vector<int> order(size_t(set.count()));
  for (int number = 0; number < set.count(); ++number) {
    order[size_t(number)] = number;
  }
  std::sort(order.begin(), order.end(), [&](int a, int b) {
    const uint32_t va = set.value(a), vb = set.value(b);
    const bool a_opaque = is_opaque(va), b_opaque = is_opaque(vb);
    return a_opaque != b_opaque ? b_opaque : va < vb;
  });
  std::array<uint8_t, 256> index_of_number{};
  for (size_t i = 0; i < order.size(); ++i) {
    form.colors.push_back(set.value(order[i]));
    index_of_number[size_t(order[i])] = static_cast<uint8_t>(i);
  }
  for (uint8_t& index : form.indices) index = index_of_number[index];
  return form;
}

int32_t png_bits_for(size_t count) {
  if (count <= 2) return 1;
  if (count <= 4) return 2;
  if (count <= 16) return 4;
  return 8;
}

}  // namespace kvodither
