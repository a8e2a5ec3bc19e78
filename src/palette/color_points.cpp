#include "palette/color_points.h"

#include <algorithm>
#include <cassert>

namespace kvo {

namespace {

constexpr uint32_t kKeyMask = 0xFFFFFFu;

// A hash set of colour keys with their counts, never more than half full:
// slot s holds key + 1 (0 while free) at 2 s and its count at 2 s + 1.
class ExactColors {
 public:
  bool allocate(int32_t pixel_count, const WorkingMemory& memory) {
    const int64_t most = std::min<int64_t>(pixel_count, kMostExactColors);
    bits_ = 4;
    while ((int64_t{1} << bits_) < 2 * most) ++bits_;
    slots_ = allocate_zeroed_table<uint32_t>(memory, std::size_t{2} << bits_);
    return slots_ != nullptr;
  }

  // The count of `key`'s slot, taking a free one for a new key; null when
  // the key is new and the set already holds kMostExactColors.
  uint32_t* count_of(uint32_t key) {
    const uint32_t held = key + 1;
    const uint32_t mask = (1u << bits_) - 1;
    // Fibonacci hashing: the top bits of the product mix every key bit.
    uint32_t slot = (held * 0x9E3779B1u) >> (32 - bits_);
    while (slots_[2 * slot] != held && slots_[2 * slot] != 0) {
      slot = (slot + 1) & mask;
    }
    if (slots_[2 * slot] == 0) {
      if (size_ == kMostExactColors) return nullptr;
      slots_[2 * slot] = held;
      ++size_;
    }
    return &slots_[2 * slot + 1];
  }

  int32_t size() const { return size_; }

  template <typename Visit>
  void for_each(Visit visit) const {
    for (std::size_t slot = 0; slot < std::size_t{1} << bits_; ++slot) {
      if (slots_[2 * slot] != 0) {
        visit(slots_[2 * slot] - 1, slots_[2 * slot + 1]);
      }
    }
  }

  void release() { slots_.reset(); }

 private:
  ZeroedTable<uint32_t> slots_;
  int bits_ = 0;
  int32_t size_ = 0;
};

// The grid's cells: the pixel count and the three channel sums of each,
// four words a cell.
class ColorCells {
 public:
  bool allocate(const WorkingMemory& memory) {
    cells_ = allocate_zeroed_table<uint64_t>(memory, 4 * std::size_t{kCellCount});
    return cells_ != nullptr;
  }

  void add(uint32_t key, uint64_t count) {
    const uint32_t red = key >> 16 & 0xFF;
    const uint32_t green = key >> 8 & 0xFF;
    const uint32_t blue = key & 0xFF;
    constexpr int kDropped = 8 - kCellBits;
    const uint32_t cell = (red >> kDropped) << (2 * kCellBits) |
                          (green >> kDropped) << kCellBits | blue >> kDropped;
    uint64_t* sums = &cells_[4 * std::size_t{cell}];
    sums[0] += count;
    sums[1] += red * count;
    sums[2] += green * count;
    sums[3] += blue * count;
  }

  // The occupied cells in cell order. A cell's mean lies inside the cell,
  // so no two points share a key.
  int32_t write_points(ColorPoint* points) const {
    int32_t written = 0;
    for (std::size_t cell = 0; cell < std::size_t{kCellCount}; ++cell) {
      const uint64_t* sums = &cells_[4 * cell];
      const uint64_t count = sums[0];
      if (count == 0) continue;
      uint32_t key = 0;
      for (int c = 1; c <= 3; ++c) {
        key = key << 8 | static_cast<uint32_t>((sums[c] + count / 2) / count);
      }
      points[written++] = {key, static_cast<uint32_t>(count)};
    }
    return written;
  }

 private:
  ZeroedTable<uint64_t> cells_;
};

bool make_point_table(const WorkingMemory& memory, int32_t count,
                      ColorPoints& result) {
  result.points = allocate_working_records<ColorPoint>(
      memory, std::size_t(std::max(count, 1)));
  return result.points != nullptr;
}

}  // namespace

bool gather_color_points(const uint32_t* pixels, int32_t pixel_count,
                         const WorkingMemory& memory, ColorPoints& result) {
  assert(pixel_count >= 1);
  ExactColors exact;
  if (!exact.allocate(pixel_count, memory)) return false;
  ColorCells cells;
  bool binned = false;
  // Pictures come in runs of one colour: a pixel like the one before it adds
  // to the same count without a search.
  uint32_t previous = 0;
  uint32_t* previous_count = nullptr;
  int32_t i = 0;
  for (; i < pixel_count; ++i) {
    const uint32_t pixel = pixels[i];
    if ((pixel >> 24) == 0) continue;
    const uint32_t key = pixel & kKeyMask;
    if (previous_count != nullptr && key == previous) {
      ++*previous_count;
      continue;
    }
    uint32_t* count = exact.count_of(key);
    if (count == nullptr) {
      binned = true;
      break;
    }
    ++*count;
    previous = key;
    previous_count = count;
  }
  if (binned) {
    if (!cells.allocate(memory)) return false;
    exact.for_each([&](uint32_t key, uint32_t count) { cells.add(key, count); });
    exact.release();
    for (; i < pixel_count; ++i) {
      const uint32_t pixel = pixels[i];
      if ((pixel >> 24) != 0) cells.add(pixel & kKeyMask, 1);
    }
  }
  const int32_t most = binned ? kCellCount : exact.size();
  if (!make_point_table(memory, most, result)) return false;
  result.binned = binned;
  if (binned) {
    result.count = cells.write_points(result.points.get());
  } else {
    size_t written = 0;
    exact.for_each([&](uint32_t key, uint32_t count) {
      result.points[written++] = {key, count};
    });
    result.count = static_cast<int32_t>(written);
  }
  return true;
}

}  // namespace kvo
