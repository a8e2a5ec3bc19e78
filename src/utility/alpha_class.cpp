/*
 * Classifies a picture by its alpha bytes, row by row: the exported call checks its arguments,
 * picks a row kernel once and merges the row classes into one answer. The scalar kernel here also
 * finishes the vector kernels' last pixels.
 */
#include "utility/alpha_class.h"

#include "frame/argument_checks.h"
#include "kvoDither.h"
#include "utility/pixel_kernels.h"

namespace kvo {

int32_t alpha_class_row_scalar(const uint32_t* pixels, int32_t count) {
  bool any_transparent = false;
  for (int32_t i = 0; i < count; ++i) {
    const uint32_t alpha = pixels[i] >> 24;
    if (alpha == 0) {
      any_transparent = true;
    } else if (alpha != 255) {
      return kPartlyTransparent;
    }
  }
  // An empty run answers kAllOpaque, so a vector kernel with no pixels left over keeps its own
  // finding.
  return any_transparent ? kOpaqueAndTransparent : kAllOpaque;
}

}  // namespace kvo

KVO_API int32_t kvoAlphaCheck(const uint32_t* pixels, int32_t width,
                              int32_t height) noexcept {
  // Sizes below 1 read nothing: two negative sizes would make a positive
  // count for a buffer whose size the call cannot know.
  const auto picture = kvo::check_picture(pixels, width, height);
  if (!picture) return kvo::kAllOpaque;
  const auto alpha_class_row = kvo::choose_kernels(kvo::kPixelKernelFamily).alpha_class_row;
  int32_t found = kvo::kAllOpaque;
  for (int32_t row = 0; row < height; ++row) {
    const int32_t row_class = alpha_class_row(pixels + row * width, width);
    // No later row can change this class, while kOpaqueAndTransparent may still be overruled by
    // one.
    if (row_class == kvo::kPartlyTransparent) return row_class;
    if (row_class == kvo::kOpaqueAndTransparent) found = row_class;
  }
  return found;
}
