#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "files/replacement_file.h"
#include "frame/working_memory.h"

namespace kvo {

// An uncompressed BMP of palette indices, bottom-up:
//   14-byte file header    "BM", file size, two reserved 0s, pixel offset
//   40-byte info header    40, width, height (positive), 1 plane, bits per
//                          pixel, BI_RGB (0), image size, 0 and 0 pixels
//                          per metre, 2^bits colours used, 0 important
//   palette                2^bits entries of 4 bytes, blue green red reserved
//   pixel rows             height rows, each padded with zeros to 32 bits
// All fields are little-endian; the size fields are signed 32-bit.
struct BmpLayout {
  int32_t width;
  int32_t height;
  int bits_per_pixel;
  int32_t colour_count;  // 2^bits, however many the picture uses
  int32_t file_stride;   // bytes per pixel row in the file
  int32_t image_size;    // file_stride * height
  int32_t pixel_offset;  // 54 + 4 * colour_count
  int32_t file_size;     // pixel_offset + image_size
};

// The layout of a picture that passed the export's checks (sizes at least 1,
// bits 1, 4 or 8); nullopt when its image size or file size does not fit
// the signed 32-bit fields.
std::optional<BmpLayout> bmp_layout(int32_t width, int32_t height,
                                    int bits_per_pixel);

constexpr int kBmpHeadersSize = 54;

// The file header followed by the info header.
std::array<uint8_t, kBmpHeadersSize> bmp_headers(const BmpLayout& layout);

// Packs one row of `width` index bytes into a file row of `file_stride`
// bytes: the leftmost pixel in the most significant bits, each index ORed in
// whole (indices must be below 2^bits), unfilled low bits and the padding 0.
void pack_bmp_row_scalar(const uint8_t* index_row, int32_t width,
                         int bits_per_pixel, uint8_t* file_row,
                         int32_t file_stride);

// VRAMSaveFileBMPW with its working memory and its file operations passed in.
int32_t save_bmp(const wchar_t* path, const uint8_t* indices, int32_t width,
                 int32_t height, int32_t bits_per_pixel, const uint8_t* palette,
                 const WorkingMemory& memory, const FileOutput& output);

}  // namespace kvo
