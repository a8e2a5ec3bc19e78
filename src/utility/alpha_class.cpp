#include <cstdint>

#include "frame/argument_checks.h"
#include "kvoDither.h"

namespace {

constexpr int32_t kAllOpaque = 0;
constexpr int32_t kOpaqueAndTransparent = 1;
constexpr int32_t kPartlyTransparent = 2;

}  // namespace

KVO_API int32_t kvoAlphaCheck(const uint32_t* pixels, int32_t width,
                              int32_t height) noexcept {
  // Sizes below 1 read nothing: two negative sizes would make a positive
  // count for a buffer whose size the call cannot know.
  const auto picture = kvo::check_picture(pixels, width, height);
  if (!picture) return kAllOpaque;
  bool any_transparent = false;
  const int32_t count = picture->pixel_count();
  for (int32_t i = 0; i < count; ++i) {
    const uint32_t alpha = pixels[i] >> 24;
    if (alpha == 0) {
      any_transparent = true;
    } else if (alpha != 255) {
      return kPartlyTransparent;
    }
  }
  return any_transparent ? kOpaqueAndTransparent : kAllOpaque;
}
