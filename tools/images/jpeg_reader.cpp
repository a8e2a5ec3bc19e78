#include "images/jpeg_reader.h"

// jpeglib.h needs size_t and FILE declared before it.
#include <cstddef>
#include <cstdio>

#include <jerror.h>
#include <jpeglib.h>

#include <csetjmp>
#include <cstring>
#include <vector>

#include "tool_errors.h"

// libjpeg reports errors through error_exit, which must not return; it jumps
// back to the setjmp in read_jpeg. As with libpng, everything that outlives
// the jump lives in JpegReadState, outside that frame.

namespace kvodither {
namespace {

enum class JpegFault { none, truncated, damaged, too_large, cmyk, unsupported };

struct JpegReadState {
  jpeg_error_mgr errors{};
  std::jmp_buf jump{};
  JpegFault fault = JpegFault::none;
  uint32_t width = 0;
  uint32_t height = 0;
  char message[JMSG_LENGTH_MAX] = "";
  ProgressBar* bar = nullptr;
  ArgbImage image;
  std::vector<uint8_t> row;
};

JpegReadState* state_of(j_common_ptr info) {
  return static_cast<JpegReadState*>(info->client_data);
}

[[noreturn]] void on_error_exit(j_common_ptr info) {
  JpegReadState* state = state_of(info);
  info->err->format_message(info, state->message);
  // Valid files of a kind libjpeg does not decode: 12-bit samples, the
  // lossless process, hierarchical coding.
  const int code = info->err->msg_code;
  if (state->fault == JpegFault::none && code == JERR_BAD_PRECISION) {
    state->fault = JpegFault::unsupported;
    (void)std::snprintf(state->message, sizeof state->message,
                        "JPEG pictures of %d-bit samples are not supported",
                        info->err->msg_parm.i[0]);
  }
  if (state->fault == JpegFault::none && code == JERR_SOF_UNSUPPORTED) {
    state->fault = JpegFault::unsupported;
    // SOF3, 7, 11 and 15 mark the lossless processes.
    const int marker = info->err->msg_parm.i[0];
    (void)std::snprintf(state->message, sizeof state->message,
                        "%s JPEG pictures (SOF type 0x%02x) are not supported",
                        (marker & 3) == 3 ? "lossless" : "hierarchical",
                        marker);
  }
  if (state->fault == JpegFault::none) state->fault = JpegFault::damaged;
  std::longjmp(state->jump, 1);
}

// libjpeg carries on past damaged or missing data with a warning, filling
// what it could not decode with grey; the tool stops there instead. The
// warnings that concern no pixel (an unknown JFIF revision, an Adobe
// transform code, a damaged colour profile) let the picture through.
void on_message(j_common_ptr info, int level) {
  if (level >= 0) return;
  switch (info->err->msg_code) {
    case JWRN_JFIF_MAJOR:
    case JWRN_ADOBE_XFORM:
    case JWRN_BOGUS_ICC:
      return;
    default:
      break;
  }
  JpegReadState* state = state_of(info);
  state->fault = info->err->msg_code == JWRN_JPEG_EOF ? JpegFault::truncated
                                                      : JpegFault::damaged;
  on_error_exit(info);
}

struct JpegReadGuard {
  jpeg_decompress_struct* info;
  ~JpegReadGuard() { jpeg_destroy_decompress(info); }
};

// Every 8 x 8 block of every component has its DC coefficient coded in a
// Huffman code of at least one bit, so a file of fewer bytes than an eighth
// of its blocks cannot hold the picture its header claims. Arithmetic
// coding can spend less than a bit on a block, but not on every block of a
// picture worth decoding: a file of fewer bytes than a 64th of its blocks
// would be almost nothing but one flat colour, and is refused too.
bool can_hold_blocks(const jpeg_decompress_struct* info, size_t file_bytes) {
  uint64_t blocks = 0;
  for (int c = 0; c < info->num_components; ++c) {
    blocks += uint64_t{info->comp_info[c].width_in_blocks} *
              info->comp_info[c].height_in_blocks;
  }
  const uint64_t blocks_per_byte = info->arith_code ? 64 : 8;
  return uint64_t{file_bytes} * blocks_per_byte >= blocks;
}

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
  state->width = info->image_width;
  state->height = info->image_height;
  if (!fits_pixel_limit(state->width, state->height)) {
    state->fault = JpegFault::too_large;
    return false;
  }
  if (info->jpeg_color_space == JCS_CMYK ||
      info->jpeg_color_space == JCS_YCCK) {
    state->fault = JpegFault::cmyk;
    return false;
  }
  if (!can_hold_blocks(info, bytes.size())) {
    state->fault = JpegFault::truncated;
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
    const uint8_t* in = state->row.data();
    for (uint32_t x = 0; x < state->width; ++x, in += 3) {
      out[x] = argb(0xFF, in[0], in[1], in[2]);
    }
    state->bar->advance(double(y + 1) / state->height);
  }
  jpeg_finish_decompress(info);
  return true;
}

}  // namespace

ArgbImage decode_jpeg(std::span<const uint8_t> bytes, const std::string& name,
                      ProgressBar& bar) {
  JpegReadState state;
  state.bar = &bar;
  jpeg_decompress_struct info{};
  if (read_jpeg(bytes, &info, &state)) return std::move(state.image);
  switch (state.fault) {
    case JpegFault::truncated:
      throw file_failure(name, "truncated JPEG data");
    case JpegFault::too_large:
      throw file_failure(name, too_large_reason(state.width, state.height));
    case JpegFault::cmyk:
      throw file_failure(name, "CMYK JPEG pictures are not supported");
    case JpegFault::unsupported:
      throw file_failure(name, state.message);
    default:
      break;
  }
  if (state.message[0] == '\0') throw file_failure(name, "damaged JPEG data");
  throw file_failure(name,
                     std::string("damaged JPEG data (") + state.message + ")");
}

}  // namespace kvodither
