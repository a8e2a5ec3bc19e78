#include "images/webp_writer.h"

#include <webp/encode.h>

#include <algorithm>
#include <new>
#include <string>

#include "tool_errors.h"

namespace kvodither {
namespace {

struct PictureGuard {
  WebPPicture picture{};
  WebPMemoryWriter writer{};
  ~PictureGuard() {
    WebPPictureFree(&picture);
    WebPMemoryWriterClear(&writer);
  }
};

int report_progress(int percent, const WebPPicture* picture) {
  static_cast<ProgressBar*>(picture->user_data)->advance(percent / 100.0);
  return 1;
}

}  // namespace

std::vector<uint8_t> encode_webp(const ArgbImage& image, ProgressBar& bar) {
  WebPConfig config{};
  if (WebPConfigInit(&config) == 0) throw Failure("libwebp is not usable");
  config.lossless = 1;
  // The middle of the lossless presets: within a few per cent of the
  // smallest files at a fraction of their time.
  if (WebPConfigLosslessPreset(&config, 4) == 0) {
    throw Failure("libwebp is not usable");
  }
  // Keeps the colour bits of transparent pixels, as the library does.
  config.exact = 1;
  PictureGuard guard;
  if (WebPPictureInit(&guard.picture) == 0) throw Failure("libwebp is not usable");
  guard.picture.use_argb = 1;
  guard.picture.width = image.width;
  guard.picture.height = image.height;
  if (WebPPictureAlloc(&guard.picture) == 0) throw std::bad_alloc();
  // The picture's own ARGB words are what libwebp keeps in lossless mode.
  for (int32_t y = 0; y < image.height; ++y) {
    const uint32_t* in = image.pixels.data() + size_t(y) * size_t(image.width);
    uint32_t* out = guard.picture.argb + size_t(y) * size_t(guard.picture.argb_stride);
    std::copy(in, in + image.width, out);
  }
  WebPMemoryWriterInit(&guard.writer);
  guard.picture.writer = WebPMemoryWrite;
  guard.picture.custom_ptr = &guard.writer;
  guard.picture.progress_hook = report_progress;
  guard.picture.user_data = &bar;
  if (WebPEncode(&config, &guard.picture) == 0) {
    if (guard.picture.error_code == VP8_ENC_ERROR_OUT_OF_MEMORY ||
        guard.picture.error_code == VP8_ENC_ERROR_BITSTREAM_OUT_OF_MEMORY) {
      throw std::bad_alloc();
    }
    throw Failure("the WebP encoder failed (error " +
                  std::to_string(int(guard.picture.error_code)) + ")");
  }
  return {guard.writer.mem, guard.writer.mem + guard.writer.size};
}

}  // namespace kvodither
