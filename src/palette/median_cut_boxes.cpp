#include "palette/median_cut_boxes.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <optional>

namespace kvo {

namespace {

// A run [begin, end) of the points and the sums its choice and cut need.
// Sums of squares stay below 2^48 for any picture within the size limit.
struct Box {
  int32_t begin;
  int32_t end;
  uint64_t pixels;
  std::array<uint64_t, 3> sum;
  double error;
  int widest;

  bool cuttable() const { return end - begin >= 2; }
};

// A channel's error is the sum of squares less sum^2 / pixels, in double,
// as written; the box's is the sum of its channels', and its widest channel
// the first of red, green, blue with the greatest error.
Box measure(const ColorPoint* points, int32_t begin, int32_t end) {
  Box box{begin, end, 0, {}, 0.0, 0};
  std::array<uint64_t, 3> squares{};
  for (int32_t i = begin; i < end; ++i) {
    const uint64_t count = points[i].count;
    box.pixels += count;
    for (int c = 0; c < 3; ++c) {
      const uint64_t value = channel_of(points[i].key, c);
      box.sum[size_t(c)] += value * count;
      squares[size_t(c)] += value * value * count;
    }
  }
  double widest_error = -1;
  for (int c = 0; c < 3; ++c) {
    const double sum = static_cast<double>(box.sum[size_t(c)]);
    const double error = static_cast<double>(squares[size_t(c)]) -
                         sum * sum / static_cast<double>(box.pixels);
    box.error += error;
    if (error > widest_error) {
      widest_error = error;
      box.widest = c;
    }
  }
  return box;
}

// Each channel's mean, rounded half up.
uint32_t mean_key(const Box& box) {
  uint32_t key = 0;
  for (int c = 0; c < 3; ++c) {
    const uint64_t mean = (box.sum[size_t(c)] + box.pixels / 2) / box.pixels;
    key |= static_cast<uint32_t>(mean) << (16 - 8 * c);
  }
  return key;
}

// Sorts the box's points along its widest channel, equal values by key (the
// keys are distinct, so the order is total), and cuts right after the point
// at which the pixels so far first reach half of the box's, keeping at
// least one point on each side.
int32_t median_cut_point(ColorPoint* points, const Box& box) {
  const int channel = box.widest;
  std::sort(points + box.begin, points + box.end,
            [channel](const ColorPoint& a, const ColorPoint& b) {
              const uint32_t va = channel_of(a.key, channel);
              const uint32_t vb = channel_of(b.key, channel);
              return va != vb ? va < vb : a.key < b.key;
            });
  uint64_t before = 0;
  int32_t cut = box.begin;
  while (cut < box.end - 1) {
    before += points[cut].count;
    ++cut;
    if (2 * before >= box.pixels) break;
  }
  return cut;
}

}  // namespace

int32_t cut_into_boxes(ColorPoint* points, int32_t count, int32_t colors,
                       const WorkingMemory& memory, uint32_t* entries) {
  assert(count >= 1 && colors >= 1 && colors <= 256);
  WorkingTable<Box> boxes =
      allocate_working_records<Box>(memory, std::size_t(colors));
  if (!boxes) return 0;
  boxes[0] = measure(points, 0, count);
  int32_t filled = 1;
  while (filled < colors) {
    // The first box of the greatest error wins a tie.
    std::optional<size_t> worst;
    for (size_t b = 0; b < size_t(filled); ++b) {
      if (boxes[b].cuttable() &&
          (!worst || boxes[b].error > boxes[*worst].error)) {
        worst = b;
      }
    }
    if (!worst) break;
    const Box whole = boxes[*worst];
    const int32_t cut = median_cut_point(points, whole);
    boxes[*worst] = measure(points, whole.begin, cut);
    boxes[size_t(filled)] = measure(points, cut, whole.end);
    ++filled;
  }
  for (int32_t b = 0; b < filled; ++b) {
    entries[b] = mean_key(boxes[size_t(b)]);
  }
  return filled;
}

}  // namespace kvo
