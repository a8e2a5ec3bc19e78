#include "images/png_writer.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <new>

// As in the reader, libpng's errors longjmp to the setjmp in write_png, and
// everything that outlives the jump lives in PngWriteState.

namespace kvodither {
namespace {

struct PngWriteState {
  std::vector<uint8_t> bytes;
  std::vector<uint8_t> row;
};

[[noreturn]] void on_write_error(png_structp png, png_const_charp) {
  png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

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

// How a picture is laid out in the file, and the rows to write.
struct PngLayout {
  int32_t width;
  int32_t height;
  int color_type;
  int bit_depth;
  const IndexedForm* indexed;  // for a palette PNG
  const ArgbImage* image;      // for RGB and RGBA
};

// Fills the row as the file stores it.
void pack_row(const PngLayout& layout, int32_t y, std::vector<uint8_t>& row) {
  const size_t width = static_cast<size_t>(layout.width);
  if (layout.indexed != nullptr) {
    const uint8_t* in = layout.indexed->indices.data() + size_t(y) * width;
    const int bits = layout.bit_depth;
    if (bits == 8) {
      std::copy_n(in, width, row.data());
      return;
    }
    // The leftmost pixel goes into the highest bits of its byte.
    const size_t per_byte = size_t(8 / bits);
    std::fill(row.begin(), row.end(), 0);
    for (size_t x = 0; x < width; ++x) {
      const int shift = 8 - bits * int(x % per_byte + 1);
      row[x / per_byte] = static_cast<uint8_t>(row[x / per_byte] |
                                               in[x] << shift);
    }
    return;
  }
  const uint32_t* pixel = layout.image->pixels.data() + size_t(y) * width;
  const bool alpha = layout.color_type == PNG_COLOR_TYPE_RGB_ALPHA;
  uint8_t* out = row.data();
  for (size_t x = 0; x < width; ++x) {
    *out++ = static_cast<uint8_t>(pixel[x] >> 16);
    *out++ = static_cast<uint8_t>(pixel[x] >> 8);
    *out++ = static_cast<uint8_t>(pixel[x]);
    if (alpha) *out++ = static_cast<uint8_t>(pixel[x] >> 24);
  }
}

// zlib settings measured on a 2560 x 1600 photograph and the demo picture
// (README, "PNG compression"). The indices of a dithered picture are noise
// to PNG's predictors: unfiltered they come out a fifth smaller than with
// libpng's adaptive filters, and level 4 makes them in half the time of
// level 6 for 2 % more bytes. Truecolour rows, mostly photographs enlarged
// or filled, keep libpng's adaptive filters and its level 6.
void choose_compression(png_structp png, const PngLayout& layout) {
  if (layout.indexed != nullptr) {
    png_set_filter(png, 0, PNG_FILTER_NONE);
    png_set_compression_level(png, 4);
    png_set_compression_strategy(png, Z_DEFAULT_STRATEGY);
  } else {
    png_set_compression_level(png, 6);
    png_set_compression_strategy(png, Z_FILTERED);
  }
}

bool write_png(const PngLayout& layout, ProgressBar* bar,
               PngWriteState* state) {
  PngWriteGuard guard;
  guard.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, state,
                                      on_write_error, on_warning);
  if (guard.png == nullptr) return false;
  guard.info = png_create_info_struct(guard.png);
  if (guard.info == nullptr) return false;
  png_structp png = guard.png;
  png_infop info = guard.info;
  const int channels = layout.color_type == PNG_COLOR_TYPE_RGB_ALPHA ? 4
                       : layout.color_type == PNG_COLOR_TYPE_RGB     ? 3
                                                                     : 1;
  state->row.resize(
      (size_t(layout.width) * size_t(channels) * size_t(layout.bit_depth) + 7) /
      8);
  if (setjmp(png_jmpbuf(png))) return false;

  png_set_write_fn(png, state, write_to_memory, flush_nothing);
  choose_compression(png, layout);
  png_set_IHDR(png, info, static_cast<png_uint_32>(layout.width),
               static_cast<png_uint_32>(layout.height), layout.bit_depth,
               layout.color_type, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (layout.indexed != nullptr) {
    const std::vector<uint32_t>& colors = layout.indexed->colors;
    png_color palette[256];
    png_byte alpha[256];
    int translucent = 0;
    for (size_t i = 0; i < colors.size(); ++i) {
      palette[i] = {static_cast<png_byte>(colors[i] >> 16),
                    static_cast<png_byte>(colors[i] >> 8),
                    static_cast<png_byte>(colors[i])};
      alpha[i] = static_cast<png_byte>(colors[i] >> 24);
      if (alpha[i] != 0xFF) translucent = static_cast<int>(i) + 1;
    }
    png_set_PLTE(png, info, palette, static_cast<int>(colors.size()));
    if (translucent > 0) {
      png_set_tRNS(png, info, alpha, translucent, nullptr);
    }
  }
  png_write_info(png, info);
  for (int32_t y = 0; y < layout.height; ++y) {
    pack_row(layout, y, state->row);
    png_write_row(png, state->row.data());
    bar->advance(double(y + 1) / layout.height);
  }
  png_write_end(png, nullptr);
  return true;
}

std::vector<uint8_t> encode(const PngLayout& layout, ProgressBar& bar) {
  PngWriteState state;
  if (!write_png(layout, &bar, &state)) throw std::bad_alloc();
  return std::move(state.bytes);
}

}  // namespace

std::vector<uint8_t> encode_indexed_png(const IndexedForm& form,
                                        ProgressBar& bar) {
  return encode({form.width, form.height, PNG_COLOR_TYPE_PALETTE,
                 png_bits_for(form.colors.size()), &form, nullptr},
                bar);
}

std::vector<uint8_t> encode_png(const ArgbImage& image, ProgressBar& bar) {
  if (const auto form = indexed_form(image)) {
    return encode_indexed_png(*form, bar);
  }
  const bool with_alpha = !std::all_of(image.pixels.begin(),
                                       image.pixels.end(), is_opaque);
  return encode({image.width, image.height,
                 with_alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, 8,
                 nullptr, &image},
                bar);
}

}  // namespace kvodither
