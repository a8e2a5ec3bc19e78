#pragma once

#include "images/argb_image.h"

namespace kvodither {

// The demo's test picture, 320 x 240: a colour wheel on mid grey (top
// left), ramps of hue, red, green, blue and grey (top right), fine detail
// (bottom left: a zone plate, one-pixel lines and checks) and a sky
// gradient with a transparent hole and an alpha ramp (bottom right).
ArgbImage demo_picture();

// The part of the picture that the demo's detail views enlarge, where the
// methods differ most: the saturated lower rim of the colour wheel on its
// grey ground, the top of the zone plate with its finest rings at the
// right, and the one-pixel lines beside it.
struct DemoRegion {
  int32_t x, y, width, height;
};
inline constexpr DemoRegion kDemoDetail{32, 112, 96, 72};

}  // namespace kvodither
