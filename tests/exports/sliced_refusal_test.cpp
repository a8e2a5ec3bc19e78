// Every pixel-position sliced export makes the same checks. A refused call
// returns 0 and leaves the picture byte-identical.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "kvoDither.h"
#include "support/test_pictures.h"

namespace {

using SlicedCall =
    std::function<int32_t(uint32_t*, int32_t width, int32_t height, int32_t start)>;

// One export with its other arguments bound to valid values, so that a refusal can only come from
// the picture, its sizes or the start. The name labels a failed check.
struct SlicedExport {
  std::string name;
  SlicedCall call;
};

// A new sliced export joins both tests below by getting an entry here.
std::vector<SlicedExport> sliced_exports() {
  return {
      {"kvoImagePalette",
       [](uint32_t* p, int32_t w, int32_t h, int32_t s) {
         return kvoImagePalette(p, w, h, 0x010101u, s);
       }},
      {"kvoDiffFlDither",
       [](uint32_t* p, int32_t w, int32_t h, int32_t s) {
         return kvoDiffFlDither(p, w, h, 0x010101u, s);
       }},
      {"kvoDiffBuDither",
       [](uint32_t* p, int32_t w, int32_t h, int32_t s) {
         return kvoDiffBuDither(p, w, h, 0x010101u, s);
       }},
      {"kvoDiffS2Dither",
       [](uint32_t* p, int32_t w, int32_t h, int32_t s) {
         return kvoDiffS2Dither(p, w, h, 0x010101u, s);
       }},
      {"kvoDiffAtDither",
       [](uint32_t* p, int32_t w, int32_t h, int32_t s) {
         return kvoDiffAtDither(p, w, h, 0x010101u, s);
       }},
      {"kvoRandomDither",
       [](uint32_t* p, int32_t w, int32_t h, int32_t s) {
         return kvoRandomDither(p, w, h, 0x010101u, 7, s);
       }},
      {"kvoBNoiseDither",
       [](uint32_t* p, int32_t w, int32_t h, int32_t s) {
         // Static, so that the lambda needs no capture and the texture lives through each call.
         static const uint32_t kNoise[2] = {0x00204060u, 0x00A0C0E0u};
         return kvoBNoiseDither(p, w, h, kNoise, 2, 1, 0x010101u, s);
       }},
      {"kvoMatrixDither",
       [](uint32_t* p, int32_t w, int32_t h, int32_t s) {
         static const int32_t kMatrix[4] = {0, 2, 3, 1};
         return kvoMatrixDither(p, w, h, kMatrix, 2, 2, 0x010101u, s);
       }},
      {"kvoDrawRGB",
       [](uint32_t* p, int32_t w, int32_t h, int32_t s) {
         return kvoDrawRGB(p, w, h, 0x00FF00FFu, s);
       }},
  };
}

// Sizes and start handed to the call; the buffer behind them is 4 x 4 in every case.
struct Refusal {
  const char* what;
  int32_t width;
  int32_t height;
  int32_t start;
};

// Two negative sizes multiply to a valid count of 16, so each size has to be checked by itself. A
// start equal to the count is refused too: positions run from 0 to 15.
constexpr Refusal kRefusals[] = {
    {"width 0", 0, 4, 0},
    {"height 0", 4, 0, 0},
    {"negative width", -4, 4, 0},
    {"two negative sizes", -4, -4, 0},
    {"start -1", 4, 4, -1},
    {"start at the end", 4, 4, 16},
    {"start past the end", 4, 4, 17},
    // 65536 x 65537 wraps to 65536 in 32 bits; the count is formed in 64.
    {"count past 2^31 - 1", 65536, 65537, 0},
};

// Each refusal gets a new picture, so a write by one call cannot hide or cause the failure of
// another. The wrong sizes do not overrun the buffer as long as the call is refused before it
// touches a pixel.
TEST(SlicedExports, RefusalsReturnZeroAndLeaveThePicture) {
  for (const SlicedExport& sliced : sliced_exports()) {
    for (const Refusal& refusal : kRefusals) {
      std::vector<uint32_t> pixels = kvo::test::random_argb(4, 4, 6);
      const std::vector<uint32_t> before = pixels;
      EXPECT_EQ(sliced.call(pixels.data(), refusal.width, refusal.height,
                            refusal.start),
                0)
          << sliced.name << ": " << refusal.what;
      EXPECT_EQ(pixels, before) << sliced.name << ": " << refusal.what;
    }
    EXPECT_EQ(sliced.call(nullptr, 4, 4, 0), 0) << sliced.name << ": null";
  }
}

// The largest valid start handles one pixel and returns the count, which tells the caller's loop
// to stop. Diffusers must not write to earlier pixels either; the last one is left out of the
// comparison because it may change.
TEST(SlicedExports, LastPixelOnlyReturnsTheCount) {
  for (const SlicedExport& sliced : sliced_exports()) {
    std::vector<uint32_t> pixels = kvo::test::random_argb(4, 4, 7, 0);
    const std::vector<uint32_t> before = pixels;
    EXPECT_EQ(sliced.call(pixels.data(), 4, 4, 15), 16) << sliced.name;
    EXPECT_TRUE(std::equal(pixels.begin(), pixels.end() - 1, before.begin()))
        << sliced.name;
  }
}

// Library and header are checked apart, so raising the version in just one of them fails.
TEST(Version, Is113) {
  EXPECT_EQ(kvoDitherVersion(), 113);
  EXPECT_EQ(KVODITHER_VERSION, 113);
}

}  // namespace
