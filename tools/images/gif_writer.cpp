/*
 * Turns a picture into the bytes of a one-frame GIF, built in memory with giflib. encode_gif folds
 * transparent pixels into one value, lets indexed_form number the colours and refuses partial
 * alpha; encode_indexed_gif then writes the result. giflib needs its calls in file order: version,
 * screen, graphics control extension, image descriptor, lines, close. Failures leave as
 * exceptions, and the unique_ptr deleters free the giflib objects on the way out.
 */
#include "images/gif_writer.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "tool_errors.h"

namespace kvodither {
namespace {

// giflib's write callback: UserData is the vector handed to EGifOpen, and returning the full count
// reports success.
int append_to(GifFileType* gif, const GifByteType* bytes, int count) {
  auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
  out->insert(out->end(), bytes, bytes + count);
  return count;
}

struct GifCloser {
  void operator()(GifFileType* gif) const {
    int error = 0;
    EGifCloseFile(gif, &error);
  }
};

struct MapFreer {
  void operator()(ColorMapObject* map) const { GifFreeMapObject(map); }
};

// GifErrorString returns null for a code it does not know, hence the fallback text.
[[noreturn]] void fail(int error) {
  if (error == E_GIF_ERR_NOT_ENOUGH_MEM) throw std::bad_alloc();
  const char* text = GifErrorString(error);
  throw Failure(std::string("the GIF encoder failed (") +
                (text != nullptr ? text : "unknown error") + ")");
}

}  // namespace

std::vector<uint8_t> encode_indexed_gif(const IndexedForm& form,
                                        ProgressBar& bar) {
  const auto count = static_cast<int>(form.colors.size());
  if (count < 1 || count > 256) {
    throw Failure("a GIF holds 1 to 256 colours, not " + std::to_string(count));
  }
  // NO_TRANSPARENT_COLOR is -1, which no palette index equals, so it also means "none found yet".
  int transparent = NO_TRANSPARENT_COLOR;
  for (int i = 0; i < count; ++i) {
    if (is_opaque(form.colors[size_t(i)])) continue;
    if (transparent != NO_TRANSPARENT_COLOR) {
      throw Failure("a GIF holds one transparent colour, not several");
    }
    transparent = i;
  }
  // The table's size is a power of two, from 2 entries.
  int bits = 1;
  while ((1 << bits) < count) ++bits;
  // GifMakeMapObject refuses a size that is not a power of two. Five colours give bits = 3 and a
  // table of 8.
  std::unique_ptr<ColorMapObject, MapFreer> map(
      GifMakeMapObject(1 << bits, nullptr));
  if (!map) throw std::bad_alloc();
  // Entries past `count` are written to the file too, as black.
  std::memset(map->Colors, 0, sizeof(GifColorType) * size_t(1 << bits));
  for (int i = 0; i < count; ++i) {
    const uint32_t color = form.colors[size_t(i)];
    map->Colors[i] = {GifByteType(color >> 16), GifByteType(color >> 8),
                      GifByteType(color)};
  }

  // Declared before `gif` and so destroyed after it: when a failure unwinds, GifCloser's
  // EGifCloseFile may still append here.
  std::vector<uint8_t> out;
  int error = 0;
  std::unique_ptr<GifFileType, GifCloser> gif(EGifOpen(&out, append_to, &error));
  if (!gif) fail(error);
  // True selects GIF89a, the version that defines the extension carrying the transparent index.
  EGifSetGifVersion(gif.get(), transparent != NO_TRANSPARENT_COLOR);
  if (EGifPutScreenDesc(gif.get(), form.width, form.height, bits, 0,
                        map.get()) == GIF_ERROR) {
    fail(gif->Error);
  }
  // The extension applies to the image that follows it, so it must precede EGifPutImageDesc.
  if (transparent != NO_TRANSPARENT_COLOR) {
    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSAL_UNSPECIFIED;
    control.DelayTime = 0;
    control.TransparentColor = transparent;
    GifByteType extension[4];
    EGifGCBToExtension(&control, extension);
    if (EGifPutExtension(gif.get(), GRAPHICS_EXT_FUNC_CODE, 4, extension) ==
        GIF_ERROR) {
      fail(gif->Error);
    }
  }
  // A null colour map makes the frame use the screen's table.
  if (EGifPutImageDesc(gif.get(), 0, 0, form.width, form.height, false,
                       nullptr) == GIF_ERROR) {
    fail(gif->Error);
  }
  // EGifPutLine takes a mutable row, while `form` is const, so each row is copied.
  std::vector<GifPixelType> row(size_t(form.width));
  for (int32_t y = 0; y < form.height; ++y) {
    std::copy_n(form.indices.begin() + ptrdiff_t(y) * form.width, form.width,
                row.begin());
    if (EGifPutLine(gif.get(), row.data(), form.width) == GIF_ERROR) {
      fail(gif->Error);
    }
    bar.advance(double(y + 1) / form.height);
  }
  // Closing writes the trailer and frees the struct, whatever it answers.
  const int closed = EGifCloseFile(gif.release(), &error);
  if (closed == GIF_ERROR) fail(error);
  return out;
}

std::vector<uint8_t> encode_gif(const ArgbImage& image, ProgressBar& bar) {
  // Every fully transparent pixel is the one transparent index, whatever
  // its colour bits, which a GIF does not keep.
  ArgbImage seen = image;
  // Left apart, 0x00FFFFFF and 0x00000000 would take two palette entries, which encode_indexed_gif
  // refuses.
  for (uint32_t& pixel : seen.pixels) {
    if ((pixel >> 24) == 0) pixel = 0;
  }
  const auto form = indexed_form(seen);
  if (!form) {
    throw Failure("more colours than the 256 a GIF holds (--levels 6 makes "
                  "at most 216)");
  }
  // Past this loop the only colour that can be non-opaque is 0, so encode_indexed_gif finds at
  // most one transparent entry.
  for (uint32_t color : form->colors) {
    if ((color >> 24) != 0 && (color >> 24) != 0xFF) {
      throw Failure("partly transparent pixels, which a GIF cannot hold "
                    "(write PNG or WebP instead)");
    }
  }
  return encode_indexed_gif(*form, bar);
}

}  // namespace kvodither
