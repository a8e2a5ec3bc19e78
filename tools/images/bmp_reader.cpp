#include "images/bmp_reader.h"

#include <bit>
#include <functional>
#include <vector>

#include "tool_errors.h"

// A BMP file: a 14-byte file header ("BM", the file size, the offset of the
// pixel rows), an information header whose first 4 bytes give its size
// (12 for OS/2's core header, 40 for Windows' BITMAPINFOHEADER, up to 124
// for its fifth version, the later ones adding colour masks and colour
// space), bit-field masks after a 40-byte header that asks for them, a
// palette of 4-byte entries (blue, green, red, reserved; 3 bytes after a
// core header), then the rows, each padded to 4 bytes, bottom row first
// unless the height is negative. All fields are little-endian.

namespace kvodither {
namespace {

constexpr uint32_t kRgb = 0;
constexpr uint32_t kRle8 = 1;
constexpr uint32_t kRle4 = 2;
constexpr uint32_t kBitFields = 3;
constexpr uint32_t kAlphaBitFields = 6;

class Bytes {
 public:
  Bytes(std::span<const uint8_t> bytes, const std::string& name)
      : bytes_(bytes), name_(name) {}

  bool has(uint64_t at, uint64_t count) const {
    return at <= bytes_.size() && count <= bytes_.size() - at;
  }
  uint32_t u32(uint64_t at) const {
    need(at, 4);
    return uint32_t{bytes_[at]} | uint32_t{bytes_[at + 1]} << 8 |
           uint32_t{bytes_[at + 2]} << 16 | uint32_t{bytes_[at + 3]} << 24;
  }
  uint16_t u16(uint64_t at) const {
    need(at, 2);
    return static_cast<uint16_t>(bytes_[at] | bytes_[at + 1] << 8);
  }
  const uint8_t* at(uint64_t offset) const { return bytes_.data() + offset; }
  void need(uint64_t at, uint64_t count) const {
    if (!has(at, count)) throw file_failure(name_, "truncated BMP data");
  }

 private:
  std::span<const uint8_t> bytes_;
  const std::string& name_;
};

// One channel of a bit-field pixel: its mask's place and width, and the
// value scaled to 0 to 255 with rounding.
struct Channel {
  uint32_t mask = 0;
  int shift = 0;
  uint32_t top = 0;  // the largest value the channel holds

  explicit Channel(uint32_t m = 0) : mask(m) {
    if (mask == 0) return;
    shift = std::countr_zero(mask);
    top = mask >> shift;
  }
  bool contiguous() const { return mask == 0 || (top & (top + 1)) == 0; }
  uint32_t operator()(uint32_t pixel) const {
    if (top == 0) return 0;
    const uint32_t value = (pixel & mask) >> shift;
    return static_cast<uint32_t>((uint64_t{value} * 255 + top / 2) / top);
  }
};

// The palette indices of a run-length coded picture (bits 8 or 4), rows
// bottom-up as the file holds them; pixels that a delta or an end of line
// skips keep index 0. The codes come in byte pairs: a count of 1 to 255
// repeats the next byte (at 4 bits its two nibbles in turn); a count of 0
// is an escape, its second byte 0 for the end of a line, 1 for the end of
// the picture, 2 for a move of the next two bytes right and up, and 3 or
// more for that many pixels given as they are, padded to a whole pair.
std::vector<uint8_t> decode_rle(
    const Bytes& bytes, uint64_t at, uint64_t end, int32_t width,
    int32_t height, uint32_t bits,
    const std::function<Failure(std::string)>& damaged) {
  std::vector<uint8_t> indices(size_t(width) * size_t(height), 0);
  int64_t x = 0, y = 0;
  // Writers code the padded row, so pixels past its end are dropped.
  const auto put = [&](uint8_t index) {
    if (x < width && y < height) {
      indices[size_t(y) * size_t(width) + size_t(x)] = index;
    }
    ++x;
  };
  while (true) {
    bytes.need(at, 2);
    if (at + 2 > end) bytes.need(end + 1, 1);
    const uint8_t count = *bytes.at(at), value = *bytes.at(at + 1);
    at += 2;
    if (count > 0) {
      for (int i = 0; i < count; ++i) {
        put(bits == 8 ? value : (i % 2 == 0 ? value >> 4 : value & 0x0F));
      }
      continue;
    }
    if (value == 0) {
      x = 0;
      ++y;
    } else if (value == 1) {
      return indices;
    } else if (value == 2) {
      bytes.need(at, 2);
      x += *bytes.at(at);
      y += *bytes.at(at + 1);
      at += 2;
    } else {
      const uint64_t length = bits == 8 ? value : (value + 1) / 2;
      bytes.need(at, length);
      for (int i = 0; i < value; ++i) {
        const uint8_t packed = *bytes.at(at + uint64_t(bits == 8 ? i : i / 2));
        put(bits == 8 ? packed : (i % 2 == 0 ? packed >> 4 : packed & 0x0F));
      }
      at += (length + 1) / 2 * 2;
    }
    if (y > height) throw damaged("a move past the picture's top");
  }
}

}  // namespace

ArgbImage decode_bmp(std::span<const uint8_t> data, const std::string& name,
                     ProgressBar& bar) {
  const Bytes bytes(data, name);
  const auto damaged = [&](const std::string& why) {
    return file_failure(name, "damaged BMP data (" + why + ")");
  };
  const uint32_t pixels_at = bytes.u32(10);
  const uint32_t header_size = bytes.u32(14);
  int64_t width = 0, height = 0;
  uint32_t bits = 0, compression = kRgb, colors_used = 0;
  size_t entry_size = 4;
  if (header_size == 12) {
    width = bytes.u16(18);
    height = bytes.u16(20);
    bits = bytes.u16(24);
    entry_size = 3;
  } else if (header_size >= 40 && header_size <= 124) {
    width = static_cast<int32_t>(bytes.u32(18));
    height = static_cast<int32_t>(bytes.u32(22));
    bits = bytes.u16(28);
    compression = bytes.u32(30);
    colors_used = bytes.u32(46);
  } else {
    throw damaged("an information header of " + std::to_string(header_size) +
                  " bytes");
  }
  const bool top_down = height < 0;
  if (top_down) height = -height;
  if (width < 1 || height < 1) throw damaged("a size below 1");
  if (!fits_pixel_limit(width, height)) {
    throw file_failure(name, too_large_reason(width, height));
  }
  const bool run_length = (compression == kRle8 && bits == 8) ||
                          (compression == kRle4 && bits == 4);
  const bool masked =
      compression == kBitFields || compression == kAlphaBitFields;
  if ((compression != kRgb && !masked && !run_length) ||
      (masked && bits != 16 && bits != 32)) {
    throw damaged("compression " + std::to_string(compression) + " at " +
                  std::to_string(bits) + " bits");
  }
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 &&
      bits != 32) {
    throw damaged(std::to_string(bits) + " bits per pixel");
  }

  // The masks: in the header from its 52-byte form on, else after it.
  Channel red, green, blue, alpha;
  uint64_t palette_at = 14 + uint64_t{header_size};
  if (masked) {
    const uint64_t masks_at = header_size >= 52 ? 54 : palette_at;
    red = Channel(bytes.u32(masks_at));
    green = Channel(bytes.u32(masks_at + 4));
    blue = Channel(bytes.u32(masks_at + 8));
    if (header_size >= 56 || compression == kAlphaBitFields) {
      alpha = Channel(bytes.u32(masks_at + 12));
    }
    if (header_size < 52) palette_at += compression == kAlphaBitFields ? 16 : 12;
  } else if (bits == 16) {
    red = Channel(0x7C00);
    green = Channel(0x03E0);
    blue = Channel(0x001F);
  } else if (bits >= 24) {
    red = Channel(0xFF0000);
    green = Channel(0x00FF00);
    blue = Channel(0x0000FF);
  }
  if (!red.contiguous() || !green.contiguous() || !blue.contiguous() ||
      !alpha.contiguous()) {
    throw damaged("a colour mask with a gap");
  }

  std::vector<uint32_t> palette;
  if (bits <= 8) {
    const uint32_t most = 1u << bits;
    const uint32_t count =
        colors_used == 0 || colors_used > most ? most : colors_used;
    bytes.need(palette_at, uint64_t{count} * entry_size);
    for (uint32_t i = 0; i < count; ++i) {
      const uint8_t* entry = bytes.at(palette_at + uint64_t{i} * entry_size);
      palette.push_back(argb(0xFF, entry[2], entry[1], entry[0]));
    }
  }
  // The rows come after the headers, the masks and the palette; an offset
  // into them would read those bytes as pixels.
  const uint64_t headers_end =
      palette_at + uint64_t{palette.size()} * entry_size;
  if (pixels_at < headers_end) {
    throw damaged("pixel rows at byte " + std::to_string(pixels_at) +
                  ", inside the headers, which end at byte " +
                  std::to_string(headers_end));
  }

  if (run_length) {
    // A code of two bytes makes at most 255 pixels: a file too short to
    // code every pixel so is refused before the picture is allocated, as
    // deflate's limit bounds a PNG (a few codes could skip the rest).
    if (top_down) throw damaged("run-length coded rows top-down");
    const uint64_t runs = (uint64_t(width) * uint64_t(height) + 254) / 255;
    bytes.need(pixels_at, runs * 2);
    const std::vector<uint8_t> indices =
        decode_rle(bytes, pixels_at, data.size(), static_cast<int32_t>(width),
                   static_cast<int32_t>(height), bits, damaged);
    ArgbImage image =
        blank_image(static_cast<int32_t>(width), static_cast<int32_t>(height));
    for (int32_t y = 0; y < image.height; ++y) {
      const uint8_t* in =
          indices.data() + size_t(image.height - 1 - y) * size_t(image.width);
      uint32_t* out = image.pixels.data() + size_t(y) * size_t(image.width);
      for (int32_t x = 0; x < image.width; ++x) {
        if (in[x] >= palette.size()) {
          throw damaged("index " + std::to_string(in[x]) + " beyond the " +
                        std::to_string(palette.size()) + "-colour palette");
        }
        out[x] = palette[in[x]];
      }
    }
    bar.advance(1);
    return image;
  }

  const uint64_t stride = (uint64_t(width) * bits + 31) / 32 * 4;
  const uint64_t last_row_bytes = (uint64_t(width) * bits + 7) / 8;
  // The last row's padding may be missing; its pixels may not.
  bytes.need(pixels_at, stride * uint64_t(height - 1) + last_row_bytes);

  ArgbImage image =
      blank_image(static_cast<int32_t>(width), static_cast<int32_t>(height));
  const int32_t w = image.width, h = image.height;
  for (int32_t y = 0; y < h; ++y) {
    const uint64_t file_row = top_down ? uint64_t(y) : uint64_t(h - 1 - y);
    const uint8_t* in = bytes.at(pixels_at + file_row * stride);
    uint32_t* out = image.pixels.data() + size_t(y) * size_t(w);
    for (int32_t x = 0; x < w; ++x) {
      if (bits <= 8) {
        const uint32_t shift = 8 - bits * (uint32_t(x) % (8 / bits) + 1);
        const uint32_t index =
            in[size_t(x) * bits / 8] >> shift & ((1u << bits) - 1);
        if (index >= palette.size()) {
          throw damaged("index " + std::to_string(index) + " beyond the " +
                        std::to_string(palette.size()) + "-colour palette");
        }
        out[x] = palette[index];
        continue;
      }
      const uint8_t* p = in + size_t(x) * (bits / 8);
      uint32_t value = p[0] | uint32_t{p[1]} << 8;
      if (bits >= 24) value |= uint32_t{p[2]} << 16;
      if (bits == 32) value |= uint32_t{p[3]} << 24;
      out[x] = argb(alpha.mask != 0 ? alpha(value) : 0xFF, red(value),
                    green(value), blue(value));
    }
    bar.advance(double(y + 1) / h);
  }
  return image;
}

}  // namespace kvodither
