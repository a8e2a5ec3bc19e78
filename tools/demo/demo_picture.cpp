#include "demo/demo_picture.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kvodither {
namespace {

constexpr int32_t kWidth = 320;
constexpr int32_t kHeight = 240;

uint32_t byte_of(double value) {
  return static_cast<uint32_t>(std::clamp(std::lround(value), 0L, 255L));
}

// Hue in turns (0 to 1), saturation and value 0 to 1.
uint32_t hsv(double hue, double saturation, double value) {
  const double h = (hue - std::floor(hue)) * 6;
  const double f = h - std::floor(h);
  const double p = value * (1 - saturation);
  const double q = value * (1 - saturation * f);
  const double t = value * (1 - saturation * (1 - f));
  double r = value, g = t, b = p;
  switch (static_cast<int>(h)) {
    case 1:
      r = q, g = value, b = p;
      break;
    case 2:
      r = p, g = value, b = t;
      break;
    case 3:
      r = p, g = q, b = value;
      break;
    case 4:
      r = t, g = p, b = value;
      break;
    case 5:
      r = value, g = p, b = q;
      break;
    default:
      break;
  }
  return argb(0xFF, byte_of(r * 255), byte_of(g * 255), byte_of(b * 255));
}

uint32_t grey(double value) {
  const uint32_t v = byte_of(value);
  return argb(0xFF, v, v, v);
}

// Top left, 160 x 160: hue around the centre, saturation outwards, on grey.
uint32_t color_wheel(int32_t x, int32_t y) {
  const double dx = x + 0.5 - 80, dy = y + 0.5 - 80;
  const double radius = std::hypot(dx, dy);
  if (radius > 72) return grey(128);
  const double hue = std::atan2(-dy, dx) / (2 * std::numbers::pi);
  return hsv(hue, radius / 72, 1.0);
}

// Top right, 160 x 160: five ramps of 32 rows, hue and then red, green,
// blue and grey from dark to light.
uint32_t ramps(int32_t x, int32_t y) {
  const double t = x / 159.0;
  const uint32_t v = byte_of(t * 255);
  switch (y / 32) {
    case 0:
      return hsv(t, 1.0, 1.0);
    case 1:
      return argb(0xFF, v, 0, 0);
    case 2:
      return argb(0xFF, 0, v, 0);
    case 3:
      return argb(0xFF, 0, 0, v);
    default:
      return argb(0xFF, v, v, v);
  }
}

// Bottom left, 160 x 80: a zone plate whose rings get finer outwards, then
// one-pixel lines, two-pixel checks and a fine diagonal.
uint32_t fine_detail(int32_t x, int32_t y) {
  if (x < 80) {
    const double r2 = double(x) * x + double(y) * y;
    return grey(127.5 + 127.5 * std::cos(std::numbers::pi * r2 / 160));
  }
  if (y < 26) return grey((x % 2 == 0) ? 230 : 25);
  if (y < 52) return grey(((x / 2 + y / 2) % 2 == 0) ? 200 : 55);
  return grey(((x + y) % 4 < 2) ? 240 : 15);
}

// Bottom right, 160 x 80: a sky from blue to orange with a fully
// transparent round hole, and an alpha ramp along the bottom 16 rows.
uint32_t transparent_sky(int32_t x, int32_t y) {
  const double t = y / 79.0;
  const uint32_t sky = argb(0xFF, byte_of(40 + 215 * t), byte_of(90 + 80 * t),
                            byte_of(200 - 150 * t));
  const double dx = x + 0.5 - 110, dy = y + 0.5 - 32;
  // The hole keeps colour bits of its own: a reducer must leave them alone.
  if (dx * dx + dy * dy < 22 * 22) return 0x00FF00FFu;
  if (y >= 64) {
    return (byte_of(255 * (1 - x / 159.0)) << 24) | (sky & 0xFFFFFFu);
  }
  return sky;
}

}  // namespace

ArgbImage demo_picture() {
  ArgbImage image = blank_image(kWidth, kHeight);
  for (int32_t y = 0; y < kHeight; ++y) {
    for (int32_t x = 0; x < kWidth; ++x) {
      uint32_t pixel = 0;
      if (y < 160) {
        pixel = x < 160 ? color_wheel(x, y) : ramps(x - 160, y);
      } else {
        pixel = x < 160 ? fine_detail(x, y - 160)
                        : transparent_sky(x - 160, y - 160);
      }
      image.pixels[size_t(y) * kWidth + size_t(x)] = pixel;
    }
  }
  return image;
}

}  // namespace kvodither
