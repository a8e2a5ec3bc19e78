#include "images/image_io_jpeg.h"

// jpeglib.h needs size_t and FILE declared before it.
#include <jerror.h>
#include <jpeglib.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "tool_errors.h"

// libjpeg reports errors through error_exit, which must not return; it jumps
// back to the setjmp in read_jpeg. As with libpng, everything that outlives
// the jump lives in JpegReadState, outside that frame.

namespace kvodither {
namespace {

struct JpegReadState {
  jpeg_error_mgr errors{};
  std::jmp_buf jump{};
  bool truncated = false;
  bool too_large = false;
  bool cmyk = false;
  uint32_t width = 0;
  uint32_t height = 0;
  char message[JMSG_LENGTH_MAX] = "";
  ArgbImage image;
  std::vector<uint8_t> row;
};

JpegReadState* state_of(j_common_ptr info) {
  return static_cast<JpegReadState*>(info->client_data);
}

[[noreturn]] void on_error_exit(j_common_ptr info) {
  JpegReadState* state = state_of(info);
  info->err->format_message(info, state->message);
  std::longjmp(state->jump, 1);
}

// libjpeg only warns when the data ends early and pads the picture with
// grey; the tool takes that as a truncated file. Other warnings (stray bytes
// between markers) leave a usable picture.
void on_message(j_common_ptr info, int level) {
  if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF) {
    state_of(info)->truncated = true;
  }
}

struct JpegReadGuard {
  jpeg_decompress_struct* info;
  ~JpegReadGuard() { jpeg_destroy_decompress(info); }
};

bool read_jpeg(std::span<const uint8_t> bytes, jpeg_decompress_struct* info,
               JpegReadState* state) {
  info->err = jpeg_std_error(&state->errors);
  info->client_data = state;
  state->errors.error_exit = on_error_exit;
  state->errors.emit_message = on_message;
  // The guard comes first: destroying a struct that jpeg_create_decompress
  // left half made (it fails only for want of memory) is safe.
  JpegReadGuard guard{info};
  if (setjmp(state->jump)) return false;
  jpeg_create_decompress(info);

  jpeg_mem_src(info, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(info, TRUE);
  if (state->truncated) return false;
  state->width = info->image_width;
  state->height = info->image_height;
  if (!fits_pixel_limit(state->width, state->height)) {
    state->too_large = true;
    return false;
  }
  if (info->jpeg_color_space == JCS_CMYK ||
      info->jpeg_color_space == JCS_YCCK) {
    state->cmyk = true;
    return false;
  }
  info->out_color_space = JCS_RGB;
  jpeg_start_decompress(info);
  if (info->output_components != 3 || info->output_width != state->width ||
      info->output_height != state->height) {
    return false;
  }
  state->image = blank_image(static_cast<int32_t>(state->width),
                             static_cast<int32_t>(state->height));
  state->row.resize(size_t{state->width} * 3);
  while (info->output_scanline < info->output_height) {
    const size_t y = info->output_scanline;
    JSAMPROW row = state->row.data();
    jpeg_read_scanlines(info, &row, 1);
    uint32_t* out = state->image.pixels.data() + y * state->width;
    for (uint32_t x = 0; x < state->width; ++x) {
      out[x] = argb(0xFF, state->row[3 * x], state->row[3 * x + 1],
                    state->row[3 * x + 2]);
    }
  }
  jpeg_finish_decompress(info);
  return !state->truncated;
}

}  // namespace

ArgbImage decode_jpeg(std::span<const uint8_t> bytes, const std::string& path) {
  JpegReadState state;
  jpeg_decompress_struct info{};
  if (read_jpeg(bytes, &info, &state)) return std::move(state.image);
  if (state.truncated) throw file_failure(path, "truncated JPEG data");
  if (state.too_large) {
    throw file_failure(path, too_large_reason(state.width, state.height));
  }
  if (state.cmyk) {
    throw file_failure(path, "CMYK JPEG pictures are not supported");
  }
  if (state.message[0] == '\0') {
    throw file_failure(path, "damaged JPEG data");
  }
  throw file_failure(path,
                     std::string("damaged JPEG data (") + state.message + ")");
}

}  // namespace kvodither
