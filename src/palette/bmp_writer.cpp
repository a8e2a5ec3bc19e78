#include "palette/bmp_writer.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "files/wide_path.h"
#include "frame/argument_checks.h"
#include "kvoDither.h"
#include "palette/dib_layout.h"

namespace kvo {

std::optional<BmpLayout> bmp_layout(int32_t width, int32_t height,
                                    int bits_per_pixel) {
  assert(width >= 1 && height >= 1);
  assert(bits_per_pixel == 1 || bits_per_pixel == 4 || bits_per_pixel == 8);
  const int64_t colour_count = int64_t{1} << bits_per_pixel;
  const int64_t file_stride = dib_stride(width, bits_per_pixel);
  const int64_t image_size = file_stride * height;
  const int64_t pixel_offset = kBmpHeadersSize + 4 * colour_count;
  const int64_t file_size = pixel_offset + image_size;
  // The file size exceeds the image size, so it is the one to test.
  if (file_size > INT32_MAX) return std::nullopt;
  return BmpLayout{width,
                   height,
                   bits_per_pixel,
                   static_cast<int32_t>(colour_count),
                   static_cast<int32_t>(file_stride),
                   static_cast<int32_t>(image_size),
                   static_cast<int32_t>(pixel_offset),
                   static_cast<int32_t>(file_size)};
}

namespace {

void put16(uint8_t* at, uint32_t value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
}

void put32(uint8_t* at, int32_t value) {
  const auto bits = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(bits >> (8 * i));
}

}  // namespace

std::array<uint8_t, kBmpHeadersSize> bmp_headers(const BmpLayout& layout) {
  std::array<uint8_t, kBmpHeadersSize> h{};
  h[0] = 'B';
  h[1] = 'M';
  put32(&h[2], layout.file_size);
  // Bytes 6 to 9, the two reserved fields, stay 0.
  put32(&h[10], layout.pixel_offset);
  put32(&h[14], 40);
  put32(&h[18], layout.width);
  put32(&h[22], layout.height);  // positive: the first row is the bottom one
  put16(&h[26], 1);
  put16(&h[28], static_cast<uint32_t>(layout.bits_per_pixel));
  // Bytes 30 to 33, the compression, stay 0 (BI_RGB).
  put32(&h[34], layout.image_size);
  // Bytes 38 to 45, the resolution, stay 0.
  put32(&h[46], layout.colour_count);
  // Bytes 50 to 53, the important colours, stay 0.
  return h;
}

namespace {

// The packed bytes of a row at a depth known to the compiler, so that it can
// unroll the pixels of a byte. Shifting the whole byte built so far and
// keeping its low 8 bits once at the end gives the bits that keeping them
// after every shift would.
template <int kBits>
int32_t pack_indices(const uint8_t* index_row, int32_t width,
                     uint8_t* file_row) {
  constexpr int32_t kPerByte = 8 / kBits;
  const int32_t whole = width / kPerByte;
  for (int32_t k = 0; k < whole; ++k) {
    const uint8_t* pixels = index_row + k * kPerByte;
    unsigned byte = 0;
    for (int32_t i = 0; i < kPerByte; ++i) byte = byte << kBits | pixels[i];
    file_row[k] = static_cast<uint8_t>(byte);
  }
  const int32_t left = width - whole * kPerByte;
  if (left == 0) return whole;
  // A short last byte keeps its pixels in the high bits.
  unsigned byte = 0;
  for (int32_t i = 0; i < left; ++i) {
    byte = byte << kBits | index_row[whole * kPerByte + i];
  }
  file_row[whole] = static_cast<uint8_t>(byte << (kBits * (kPerByte - left)));
  return whole + 1;
}

}  // namespace

void pack_bmp_row_scalar(const uint8_t* index_row, int32_t width,
                         int bits_per_pixel, uint8_t* file_row,
                         int32_t file_stride) {
  int32_t packed = 0;
  if (bits_per_pixel == 8) {
    std::memcpy(file_row, index_row, static_cast<std::size_t>(width));
    packed = width;
  } else if (bits_per_pixel == 4) {
    packed = pack_indices<4>(index_row, width, file_row);
  } else {
    packed = pack_indices<1>(index_row, width, file_row);
  }
  std::memset(file_row + packed, 0,
              static_cast<std::size_t>(file_stride - packed));
}

int32_t save_bmp(const wchar_t* path, const uint8_t* indices, int32_t width,
                 int32_t height, int32_t bits_per_pixel, const uint8_t* palette,
                 const WorkingMemory& memory, const FileOutput& output) {
  if (path == nullptr || !check_picture(indices, width, height)) return 0;
  if (bits_per_pixel != 1 && bits_per_pixel != 4 && bits_per_pixel != 8) {
    return 0;
  }
  if (palette == nullptr) return 0;
  const std::optional<BmpLayout> layout =
      bmp_layout(width, height, bits_per_pixel);
  if (!layout) return 0;
  const std::optional<NativePath> target = native_path(path);
  if (!target) return 0;

  const int64_t index_stride = dib_stride(width, 8);
  const auto file_stride = static_cast<std::size_t>(layout->file_stride);
  // An 8-bit picture whose rows need no padding holds the file's pixel data
  // as it stands, and is written straight from the caller's buffer.
  const bool rows_as_they_are = bits_per_pixel == 8 && width % 4 == 0;
  // Other pictures are packed into a block of whole rows, written once
  // filled and then filled again. Each write of a file costs a system call
  // or two whatever its size, so the block is large; a row longer than the
  // block gets a block of its own.
  constexpr std::size_t kBlockBytes = std::size_t{1} << 20;
  const auto rows_per_block = static_cast<int32_t>(std::clamp<std::size_t>(
      kBlockBytes / file_stride, 1, static_cast<std::size_t>(height)));
  WorkingTable<uint8_t> block;
  if (!rows_as_they_are) {
    block = allocate_working_table<uint8_t>(
        memory, static_cast<std::size_t>(rows_per_block) * file_stride);
    if (!block) return 0;
  }

  ReplacementFile file(*target, output);
  if (!file.is_open()) return 0;
  const std::array<uint8_t, kBmpHeadersSize> headers = bmp_headers(*layout);
  bool written =
      file.write(headers.data(), 14) && file.write(headers.data() + 14, 40) &&
      file.write(palette, 4 * static_cast<std::size_t>(layout->colour_count));
  if (rows_as_they_are) {
    written = written &&
              file.write(indices, static_cast<std::size_t>(layout->image_size));
  }
  for (int32_t first = 0; !rows_as_they_are && written && first < height;
       first += rows_per_block) {
    const int32_t rows = std::min(rows_per_block, height - first);
    for (int32_t r = 0; r < rows; ++r) {
      pack_bmp_row_scalar(
          indices + dib_row_offset(first + r, index_stride), width,
          bits_per_pixel,
          block.get() + static_cast<std::size_t>(r) * file_stride,
          layout->file_stride);
    }
    written =
        file.write(block.get(), static_cast<std::size_t>(rows) * file_stride);
  }
  return written && file.commit() ? 1 : 0;
}

}  // namespace kvo

KVO_API int32_t VRAMSaveFileBMPW(const wchar_t* path, const uint8_t* indices,
                                 int32_t width, int32_t height,
                                 int32_t bitsPerPixel,
                                 const uint8_t* palette) noexcept {
  return kvo::save_bmp(path, indices, width, height, bitsPerPixel, palette,
                       kvo::heap_working_memory(), kvo::standard_file_output());
}
