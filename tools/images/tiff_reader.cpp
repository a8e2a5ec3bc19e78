/*
 * Decodes a TIFF held in memory by giving libtiff callbacks that read and seek in a byte span
 * instead of a file. One source object carries the span, the read position and the last error
 * text, and both the file callbacks and the error handler reach it by pointer. Decoding opens the
 * handle, checks the size and the layout, and only then allocates the picture and has libtiff fill
 * it. A last pass reorders the channels and undoes the alpha multiplication in place.
 */
#include "images/tiff_reader.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "tool_errors.h"

namespace kvodither {
namespace {

// The file in memory and the last error libtiff told of, reached through
// the handle libtiff hands back to every callback.
struct TiffSource {
  // Not owned: the caller's bytes must stay in place until the handle is closed.
  std::span<const uint8_t> bytes;
  toff_t offset = 0;
  char message[200] = "";
};

// The offset is checked before the subtraction, which would otherwise wrap round for a position
// past the end. Near the end the count comes back short, and libtiff sees that as a failed read.
tmsize_t read_from(thandle_t handle, void* out, tmsize_t count) {
  auto* source = static_cast<TiffSource*>(handle);
  if (count < 0 || source->offset > source->bytes.size()) return 0;
  const size_t left = source->bytes.size() - size_t(source->offset);
  const size_t taken = std::min(left, size_t(count));
  std::memcpy(out, source->bytes.data() + source->offset, taken);
  source->offset += taken;
  return static_cast<tmsize_t>(taken);
}

tmsize_t write_nothing(thandle_t, void*, tmsize_t) { return 0; }

// Positions are not clamped: one past the end is accepted here and gives 0 bytes in read_from.
// Offsets are unsigned, so a step back arrives as a wrapped value and the addition wraps it back.
toff_t seek_to(thandle_t handle, toff_t offset, int whence) {
  auto* source = static_cast<TiffSource*>(handle);
  const toff_t base = whence == SEEK_CUR   ? source->offset
                      : whence == SEEK_END ? source->bytes.size()
                                           : 0;
  source->offset = base + offset;
  return source->offset;
}

int close_nothing(thandle_t) { return 0; }

toff_t size_of(thandle_t handle) {
  return static_cast<TiffSource*>(handle)->bytes.size();
}

// Each error replaces the one before, cut to 199 characters. Returning nonzero tells libtiff the
// message is dealt with, so its global handler does not print it.
int on_error(TIFF*, void* user_data, const char*, const char* format,
             va_list arguments) {
  auto* source = static_cast<TiffSource*>(user_data);
  (void)std::vsnprintf(source->message, sizeof source->message, format,
                       arguments);
  return 1;
}

int on_warning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TiffCloser {
  void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};

struct OptionsFreer {
  void operator()(TIFFOpenOptions* options) const {
    TIFFOpenOptionsFree(options);
  }
};

}  // namespace

ArgbImage decode_tiff(std::span<const uint8_t> bytes, const std::string& name,
                      ProgressBar& bar) {
  // Declared before the handle and so destroyed after it: closing may still use the callbacks.
  TiffSource source;
  source.bytes = bytes;
  std::unique_ptr<TIFFOpenOptions, OptionsFreer> options(
      TIFFOpenOptionsAlloc());
  if (!options) throw std::bad_alloc();
  TIFFOpenOptionsSetErrorHandlerExtR(options.get(), on_error, &source);
  TIFFOpenOptionsSetWarningHandlerExtR(options.get(), on_warning, &source);
  // Reads the message when called, so it belongs after the step that failed; the fallback serves
  // when libtiff reported nothing.
  const auto damaged = [&](const char* fallback) {
    return file_failure(name, std::string("damaged TIFF data (") +
                                  (source.message[0] != '\0' ? source.message
                                                             : fallback) +
                                  ")");
  };
  // "m": the bytes are not mapped, they are read through the callbacks.
  std::unique_ptr<TIFF, TiffCloser> tiff(TIFFClientOpenExt(
      name.c_str(), "rm", &source, read_from, write_nothing, seek_to,
      close_nothing, size_of, nullptr, nullptr, options.get()));
  if (!tiff) throw damaged("no directory");
  // The zeros remain if a tag is absent, and the check below then refuses the file.
  uint32_t width = 0, height = 0;
  TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height);
  if (width < 1 || height < 1) throw damaged("a size below 1");
  if (!fits_pixel_limit(width, height)) {
    throw file_failure(name, too_large_reason(width, height));
  }
  char why[1024] = "";
  if (TIFFRGBAImageOK(tiff.get(), why) == 0) {
    throw file_failure(name, std::string("a TIFF layout the tool cannot read (") +
                                 why + ")");
  }
  ArgbImage image = blank_image(static_cast<int32_t>(width),
                                static_cast<int32_t>(height));
  // libtiff's words are 0xAABBGGRR, the top row first when so asked; stop on
  // error rather than leave what it could not decode blank.
  if (TIFFReadRGBAImageOriented(tiff.get(), width, height,
                                image.pixels.data(), ORIENTATION_TOPLEFT,
                                1) == 0) {
    throw damaged("its pixels could not be decoded");
  }
  // The RGBA interface hands colours multiplied by their alpha, whether the
  // file holds them so or not; they are divided again, to the nearest.
  const auto unmultiplied = [](uint32_t channel, uint32_t alpha) {
    // With alpha 128, a stored 64 becomes (64 * 255 + 64) / 128 = 128. A channel greater than its
    // alpha would pass 255, hence the cap, and alpha 0 is kept from the division.
    return alpha == 0 ? channel
                      : std::min<uint32_t>(255, (channel * 255 + alpha / 2) / alpha);
  };
  for (uint32_t& pixel : image.pixels) {
    const uint32_t alpha = TIFFGetA(pixel);
    pixel = argb(alpha, unmultiplied(TIFFGetR(pixel), alpha),
                 unmultiplied(TIFFGetG(pixel), alpha),
                 unmultiplied(TIFFGetB(pixel), alpha));
  }
  // The pixels come from a single libtiff call, so the bar moves once.
  bar.advance(1);
  return image;
}

}  // namespace kvodither
