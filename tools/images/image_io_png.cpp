#include "images/image_io_png.h"

#include <png.h>

#include <algorithm>
#include <bitset>
#include <cstdio>
#include <cstring>
#include <new>

#include "tool_errors.h"

// libpng reports errors by longjmp to the setjmp of the calling frame. A
// local that changes between the setjmp and the jump would be indeterminate
// after it, so everything that does lives in a state struct passed by
// pointer, and the callbacks between the two frames hold nothing with a
// destructor. No C++ exception is ever thrown through libpng's frames.

namespace kvodither {
namespace {

struct PngReadState {
  std::span<const uint8_t> bytes;
  size_t offset = 0;
  bool truncated = false;
  char message[160] = "";
  ArgbImage image;
  std::vector<png_bytep> rows;
};

[[noreturn]] void on_read_error(png_structp png, png_const_charp message) {
  auto* state = static_cast<PngReadState*>(png_get_error_ptr(png));
  std::snprintf(state->message, sizeof state->message, "%s", message);
  png_longjmp(png, 1);
}

// Warnings (a bad ICC profile, an unknown chunk) do not stop the picture.
void on_warning(png_structp, png_const_charp) {}

void read_from_memory(png_structp png, png_bytep out, size_t length) {
  auto* state = static_cast<PngReadState*>(png_get_io_ptr(png));
  if (state->bytes.size() - state->offset < length) {
    state->truncated = true;
    png_error(png, "truncated");
  }
  std::memcpy(out, state->bytes.data() + state->offset, length);
  state->offset += length;
}

// Releases the read structs on every way out of read_png, the longjmp
// included: the guard belongs to the frame that setjmp returns into.
struct PngReadGuard {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~PngReadGuard() { png_destroy_read_struct(&png, &info, nullptr); }
};

bool read_png(PngReadState* state) {
  PngReadGuard guard;
  guard.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, state,
                                     on_read_error, on_warning);
  if (guard.png == nullptr) return false;
  guard.info = png_create_info_struct(guard.png);
  if (guard.info == nullptr) return false;
  png_structp png = guard.png;
  png_infop info = guard.info;
  if (setjmp(png_jmpbuf(png))) return false;

  png_set_read_fn(png, state, read_from_memory);
  png_read_info(png, info);
  // decode_png has checked the size in the header against the limit; this
  // is the size libpng read from it.
  const uint32_t width = png_get_image_width(png, info);
  const uint32_t height = png_get_image_height(png, info);
  if (!fits_pixel_limit(width, height)) png_error(png, "unexpected size");
  const int color_type = png_get_color_type(png, info);
  png_set_scale_16(png);
  if (color_type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (color_type == PNG_COLOR_TYPE_GRAY) png_set_expand_gray_1_2_4_to_8(png);
  const bool has_trns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  if (has_trns) png_set_tRNS_to_alpha(png);
  if ((color_type & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(png);
  if ((color_type & PNG_COLOR_MASK_ALPHA) == 0 && !has_trns) {
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  }
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != size_t{width} * 4) {
    png_error(png, "unexpected row layout");
  }

  // The RGBA bytes are decoded straight into the pixel buffer and turned
  // into 0xAARRGGBB words in place afterwards.
  state->image =
      blank_image(static_cast<int32_t>(width), static_cast<int32_t>(height));
  state->rows.resize(height);
  auto* base = reinterpret_cast<png_bytep>(state->image.pixels.data());
  for (uint32_t y = 0; y < height; ++y) {
    state->rows[y] = base + size_t{y} * width * 4;
  }
  png_read_image(png, state->rows.data());
  png_read_end(png, nullptr);

  for (uint32_t& pixel : state->image.pixels) {
    uint8_t rgba[4];
    std::memcpy(rgba, &pixel, 4);
    pixel = argb(rgba[3], rgba[0], rgba[1], rgba[2]);
  }
  return true;
}

struct PngWriteState {
  std::vector<uint8_t> bytes;
  std::vector<uint8_t> row;
  bool unfiltered = false;
};

[[noreturn]] void on_write_error(png_structp png, png_const_charp) {
  png_longjmp(png, 1);
}

void write_to_memory(png_structp png, png_bytep data, size_t length) {
  auto* state = static_cast<PngWriteState*>(png_get_io_ptr(png));
  // A vector that cannot grow must not throw through libpng.
  try {
    state->bytes.insert(state->bytes.end(), data, data + length);
  } catch (const std::bad_alloc&) {
    png_error(png, "out of memory");
  }
}

void flush_nothing(png_structp) {}

struct PngWriteGuard {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~PngWriteGuard() { png_destroy_write_struct(&png, &info); }
};

// Whether every colour channel of the visible pixels holds at most 16
// distinct values, as the reducers' results with few levels do (they leave
// transparent pixels as they were). Their rows are noise to PNG's
// predictors: unfiltered they come out smaller, and several times faster,
// than with libpng's adaptive filtering, which suits smooth pictures.
bool has_few_levels(const ArgbImage& image) {
  std::bitset<256> seen[3];
  for (uint32_t pixel : image.pixels) {
    if ((pixel >> 24) == 0) continue;
    seen[0].set(pixel >> 16 & 0xFF);
    seen[1].set(pixel >> 8 & 0xFF);
    seen[2].set(pixel & 0xFF);
  }
  return seen[0].count() <= 16 && seen[1].count() <= 16 &&
         seen[2].count() <= 16;
}

bool write_png(const ArgbImage& image, bool with_alpha, PngWriteState* state) {
  PngWriteGuard guard;
  guard.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, state,
                                      on_write_error, on_warning);
  if (guard.png == nullptr) return false;
  guard.info = png_create_info_struct(guard.png);
  if (guard.info == nullptr) return false;
  png_structp png = guard.png;
  png_infop info = guard.info;
  const size_t channels = with_alpha ? 4 : 3;
  const size_t width = static_cast<size_t>(image.width);
  state->row.resize(width * channels);
  state->unfiltered = has_few_levels(image);
  if (setjmp(png_jmpbuf(png))) return false;

  png_set_write_fn(png, state, write_to_memory, flush_nothing);
  if (state->unfiltered) png_set_filter(png, 0, PNG_FILTER_NONE);
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.width),
               static_cast<png_uint_32>(image.height), 8,
               with_alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int32_t y = 0; y < image.height; ++y) {
    const uint32_t* pixel = image.pixels.data() + size_t(y) * width;
    uint8_t* out = state->row.data();
    for (size_t x = 0; x < width; ++x, out += channels) {
      out[0] = static_cast<uint8_t>(pixel[x] >> 16);
      out[1] = static_cast<uint8_t>(pixel[x] >> 8);
      out[2] = static_cast<uint8_t>(pixel[x]);
      if (with_alpha) out[3] = static_cast<uint8_t>(pixel[x] >> 24);
    }
    png_write_row(png, state->row.data());
  }
  png_write_end(png, nullptr);
  return true;
}

// The size in the IHDR chunk, which a PNG file must start with, so that a
// picture too large is refused before libpng reads on, even from a file
// that is cut short or has sides beyond libpng's own limits.
bool header_size(std::span<const uint8_t> bytes, uint32_t* width,
                 uint32_t* height) {
  static constexpr uint8_t kIhdr[4] = {'I', 'H', 'D', 'R'};
  if (bytes.size() < 24 || !std::equal(kIhdr, kIhdr + 4, bytes.begin() + 12)) {
    return false;
  }
  const auto big_endian = [&](size_t at) {
    return uint32_t{bytes[at]} << 24 | uint32_t{bytes[at + 1]} << 16 |
           uint32_t{bytes[at + 2]} << 8 | bytes[at + 3];
  };
  *width = big_endian(16);
  *height = big_endian(20);
  return true;
}

}  // namespace

ArgbImage decode_png(std::span<const uint8_t> bytes, const std::string& path) {
  uint32_t width = 0, height = 0;
  if (header_size(bytes, &width, &height) && width > 0 && height > 0 &&
      !fits_pixel_limit(width, height)) {
    throw file_failure(path, too_large_reason(width, height));
  }
  PngReadState state;
  state.bytes = bytes;
  if (read_png(&state)) return std::move(state.image);
  if (state.truncated) throw file_failure(path, "truncated PNG data");
  if (state.message[0] == '\0') throw std::bad_alloc();
  throw file_failure(path,
                     std::string("damaged PNG data (") + state.message + ")");
}

std::vector<uint8_t> encode_png(const ArgbImage& image) {
  const bool with_alpha =
      std::any_of(image.pixels.begin(), image.pixels.end(),
                  [](uint32_t pixel) { return (pixel >> 24) != 0xFF; });
  PngWriteState state;
  if (!write_png(image, with_alpha, &state)) throw std::bad_alloc();
  return std::move(state.bytes);
}

}  // namespace kvodither
