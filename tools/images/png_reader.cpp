#include "images/png_reader.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <string_view>
#include <vector>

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
  uint64_t image_data_bytes = 0;
  bool truncated = false;
  char message[160] = "";
  ProgressBar* bar = nullptr;
  ArgbImage image;
};

[[noreturn]] void on_read_error(png_structp png, png_const_charp message) {
  auto* state = static_cast<PngReadState*>(png_get_error_ptr(png));
  // A longer message is cut to the buffer, which is all that is wanted.
  (void)std::snprintf(state->message, sizeof state->message, "%s", message);
  png_longjmp(png, 1);
}

// Warnings (a bad ICC profile, a damaged text chunk) concern chunks that do
// not hold pixels, and do not stop the picture.
// Two warnings concern the pixels: compressed image data that decompresses
// to more than the declared rows, and bytes after the end of the
// compressed stream. Either tells of a damaged file, which is refused.
void on_warning(png_structp png, png_const_charp message) {
  auto* state = static_cast<PngReadState*>(png_get_error_ptr(png));
  const std::string_view text(message);
  if (text.find("Too much image data") != std::string_view::npos ||
      text.find("Extra compressed data") != std::string_view::npos) {
    (void)std::snprintf(state->message, sizeof state->message, "%s",
                        text.find("Too much") != std::string_view::npos
                            ? "image data beyond the declared rows"
                            : "data after the end of the compressed stream");
  }
}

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

uint32_t big_endian(std::span<const uint8_t> bytes, size_t at) {
  return uint32_t{bytes[at]} << 24 | uint32_t{bytes[at + 1]} << 16 |
         uint32_t{bytes[at + 2]} << 8 | bytes[at + 3];
}

// The bytes of the IDAT chunks, once every chunk is seen to lie whole in
// the file up to IEND; empty when one claims more bytes than are left.
// libpng allocates what a chunk's length field claims before it reads the
// chunk, so a few bytes could otherwise make it ask for a gigabyte.
std::optional<uint64_t> image_data_bytes(std::span<const uint8_t> bytes) {
  uint64_t total = 0;
  size_t at = 8;
  while (at + 8 <= bytes.size()) {
    const uint64_t length = big_endian(bytes, at);
    if (length + 12 > bytes.size() - at) return std::nullopt;
    if (std::memcmp(bytes.data() + at + 4, "IDAT", 4) == 0) total += length;
    if (std::memcmp(bytes.data() + at + 4, "IEND", 4) == 0) break;
    at += static_cast<size_t>(length + 12);
  }
  return total;
}

// Deflate never packs more than 1032 bytes into one; with room for the
// stream's own header and check, image data below this cannot hold the
// picture's rows, and the file is refused before the picture is allocated.
bool can_hold(uint64_t data_bytes, uint64_t row_bytes, uint64_t rows) {
  return data_bytes * 1032 + 4096 >= row_bytes * rows;
}

constexpr png_alloc_size_t kLargestSideChunk = 16 << 20;

// Turns the indices at the start of each row into the palette's colours,
// from the row's end, so that no index is overwritten before it is read.
// False, with the reason, for an index beyond the palette.
bool look_up_indices(png_structp png, png_infop info, PngReadState* state) {
  png_colorp colors = nullptr;
  int count = 0;
  png_get_PLTE(png, info, &colors, &count);
  png_bytep alphas = nullptr;
  int alpha_count = 0;
  png_get_tRNS(png, info, &alphas, &alpha_count, nullptr);
  uint32_t palette[256] = {};
  for (int i = 0; i < count && i < 256; ++i) {
    const uint32_t alpha = i < alpha_count ? alphas[i] : 0xFF;
    palette[i] = argb(alpha, colors[i].red, colors[i].green, colors[i].blue);
  }
  ArgbImage& image = state->image;
  const size_t width = size_t(image.width);
  for (size_t y = 0; y < size_t(image.height); ++y) {
    uint32_t* row = image.pixels.data() + y * width;
    const auto* indices = reinterpret_cast<const uint8_t*>(row);
    for (size_t x = width; x-- > 0;) {
      const uint8_t index = indices[x];
      if (index >= count) {
        (void)std::snprintf(state->message, sizeof state->message,
                            "palette index %d beyond the palette's %d colours",
                            index, count);
        return false;
      }
      row[x] = palette[index];
    }
  }
  return true;
}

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
  // libpng's own default caps a side at a million pixels; the tool takes
  // what the library takes, and the picture's size is checked below.
  png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
  // The chunks beside the pixels (text, profiles, unknown ones) are only
  // passed over; their decompressed contents need no more than this.
  png_set_chunk_malloc_max(png, kLargestSideChunk);
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
  png_read_info(png, info);
  const uint32_t width = png_get_image_width(png, info);
  const uint32_t height = png_get_image_height(png, info);
  // decode_png has checked the size in the header against the limit; this
  // is the size libpng read from it.
  if (!fits_pixel_limit(width, height)) png_error(png, "unexpected size");
  const uint64_t stored_row_bytes =
      (uint64_t{width} * png_get_channels(png, info) *
           png_get_bit_depth(png, info) +
       7) /
      8;
  if (!can_hold(state->image_data_bytes, stored_row_bytes, height)) {
    state->truncated = true;
    return false;
  }
  const int color_type = png_get_color_type(png, info);
  png_set_scale_16(png);
  // A palette picture's indices are read as they stand, a byte each, and
  // looked up here, so that one beyond the palette is caught rather than
  // read as black.
  const bool indexed = color_type == PNG_COLOR_TYPE_PALETTE;
  const bool has_trns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  if (indexed) {
    png_set_packing(png);
  } else {
    if (color_type == PNG_COLOR_TYPE_GRAY) png_set_expand_gray_1_2_4_to_8(png);
    if (has_trns) png_set_tRNS_to_alpha(png);
    if ((color_type & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(png);
    if ((color_type & PNG_COLOR_MASK_ALPHA) == 0 && !has_trns) {
      png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    }
  }
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != size_t{width} * (indexed ? 1 : 4)) {
    png_error(png, "unexpected row layout");
  }

  // The RGBA bytes (or the indices, at the start of each row) are decoded
  // straight into the pixel buffer and turned into 0xAARRGGBB words in
  // place afterwards.
  state->image = blank_image(static_cast<int32_t>(width),
                             static_cast<int32_t>(height));
  auto* base = reinterpret_cast<png_bytep>(state->image.pixels.data());
  const double steps = double(passes) * height;
  for (int pass = 0; pass < passes; ++pass) {
    for (uint32_t y = 0; y < height; ++y) {
      png_read_row(png, base + size_t{y} * width * 4, nullptr);
      state->bar->advance((double(pass) * height + y + 1) / steps);
    }
  }
  png_read_end(png, nullptr);
  if (state->message[0] != '\0') return false;
  if (indexed) return look_up_indices(png, info, state);

  for (uint32_t& pixel : state->image.pixels) {
    uint8_t rgba[4];
    std::memcpy(rgba, &pixel, 4);
    pixel = argb(rgba[3], rgba[0], rgba[1], rgba[2]);
  }
  return true;
}

// The size in the IHDR chunk, which a PNG file must start with, so that a
// picture too large is refused before libpng reads on, even from a file
// that is cut short right after it.
bool header_size(std::span<const uint8_t> bytes, uint32_t* width,
                 uint32_t* height) {
  if (bytes.size() < 24 || std::memcmp(bytes.data() + 12, "IHDR", 4) != 0) {
    return false;
  }
  *width = big_endian(bytes, 16);
  *height = big_endian(bytes, 20);
  return true;
}

}  // namespace

ArgbImage decode_png(std::span<const uint8_t> bytes, const std::string& name,
                     ProgressBar& bar) {
  uint32_t width = 0, height = 0;
  if (header_size(bytes, &width, &height) && width > 0 && height > 0 &&
      !fits_pixel_limit(width, height)) {
    throw file_failure(name, too_large_reason(width, height));
  }
  const auto data_bytes = image_data_bytes(bytes);
  if (!data_bytes) throw file_failure(name, "truncated PNG data");
  PngReadState state;
  state.bytes = bytes;
  state.image_data_bytes = *data_bytes;
  state.bar = &bar;
  if (read_png(&state)) return std::move(state.image);
  if (state.truncated) throw file_failure(name, "truncated PNG data");
  if (state.message[0] == '\0') throw std::bad_alloc();
  throw file_failure(name,
                     std::string("damaged PNG data (") + state.message + ")");
}

}  // namespace kvodither
