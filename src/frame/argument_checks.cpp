/*
 * Turns a caller's raw buffer and dimensions into a size that later index arithmetic can rely on;
 * the sliced check builds on the plain one.
 */
#include "frame/argument_checks.h"

namespace kvo {

std::optional<PictureSize> check_picture(const void* buffer, int32_t width,
                                         int32_t height) {
  if (width < 1 || height < 1 || buffer == nullptr) return std::nullopt;
  if (int64_t{width} * int64_t{height} > INT32_MAX) return std::nullopt;
  return PictureSize{width, height};
}

std::optional<SlicedPicture> check_sliced_picture(const void* buffer,
                                                  int32_t width,
                                                  int32_t height,
                                                  int32_t start) {
  const std::optional<PictureSize> size = check_picture(buffer, width, height);
  // The size test must come first: pixel_count() multiplies in 32 bits, which cannot overflow once
  // check_picture has passed.
  if (!size || start < 0 || start >= size->pixel_count()) return std::nullopt;
  return SlicedPicture{*size, start};
}

}  // namespace kvo
