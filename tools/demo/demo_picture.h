#pragma once

#include "images/argb_image.h"

namespace kvodither {

// The demo's test picture, 320 x 240: a colour wheel on mid grey (top
// left), ramps of hue, red, green, blue and grey (top right), fine detail
// (bottom left: a zone plate, one-pixel lines and checks) and a sky
// gradient with a transparent hole and an alpha ramp (bottom right).
ArgbImage demo_picture();

// The part of the picture that the demo's detail views enlarge: the middle
// of the grey ramp above the top of the sky and its transparent hole.
struct DemoRegion {
  int32_t x, y, width, height;
};
inline constexpr DemoRegion kDemoDetail{208, 128, 80, 60};

}  // namespace kvodither
