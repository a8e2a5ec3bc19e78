#pragma once

#include <cstdint>
#include <optional>

namespace kvo {

// A picture size that passed the checks every export makes at its boundary:
// both sides at least 1 and width x height within a signed 32-bit count, so
// the code inside may form pixel indices in int32_t.
struct PictureSize {
  int32_t width;
  int32_t height;

  int32_t pixel_count() const { return width * height; }
};

// A pixel-position sliced call that passed its checks: 0 <= start < count.
struct SlicedPicture {
  PictureSize size;
  int32_t start;
};

// Refuses sizes below 1, a null buffer, and a count beyond 2^31 - 1. The
// count is formed in 64 bits: the 32-bit product of two valid sizes can wrap
// to a small positive number and send a walk far outside the buffer.
std::optional<PictureSize> check_picture(const void* buffer, int32_t width,
                                         int32_t height);

// check_picture plus 0 <= start < width x height.
std::optional<SlicedPicture> check_sliced_picture(const void* buffer,
                                                  int32_t width,
                                                  int32_t height,
                                                  int32_t start);

}  // namespace kvo
