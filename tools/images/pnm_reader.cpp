#include "images/pnm_reader.h"

#include <cstring>
#include <string_view>

#include "tool_errors.h"

// Netpbm's formats: "P" and a digit, then the width, the height and (but for
// the bitmaps, P1 and P4) the largest sample value, as decimal numbers
// separated by white space, where "#" starts a comment to the end of the
// line. Plain files (P1 to P3) follow with decimal samples; raw ones (P4 to
// P6) with one white-space byte and then the samples in binary, a byte each
// up to a maximum of 255 and two big-endian bytes beyond, bitmaps packed 8
// pixels a byte from the top bit with each row starting on a byte. A bitmap
// marks black with 1. PAM (P7) states its size in lines "WIDTH 3",
// "HEIGHT 2", "DEPTH 4", "MAXVAL 255", optional "TUPLTYPE RGB_ALPHA",
// ending at "ENDHDR", and then holds raw samples.

namespace kvodither {
namespace {

class Cursor {
 public:
  Cursor(std::span<const uint8_t> bytes, const std::string& name)
      : bytes_(bytes), name_(name) {}

  [[noreturn]] void fail(const std::string& why) const {
    throw file_failure(name_, "damaged Netpbm data (" + why + ")");
  }
  [[noreturn]] void truncated() const {
    throw file_failure(name_, "truncated Netpbm data");
  }

  bool at_end() const { return at_ >= bytes_.size(); }
  size_t left() const { return bytes_.size() - at_; }
  size_t position() const { return at_; }
  uint8_t peek() const { return bytes_[at_]; }
  uint8_t take() {
    if (at_end()) truncated();
    return bytes_[at_++];
  }
  void skip(size_t count) { at_ += count; }

  static bool space(uint8_t c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' ||
           c == '\f';
  }

  void skip_space_and_comments() {
    while (!at_end()) {
      if (peek() == '#') {
        while (!at_end() && peek() != '\n') ++at_;
      } else if (space(peek())) {
        ++at_;
      } else {
        break;
      }
    }
  }

  // A decimal number from 0 to `most`, after white space and comments.
  uint32_t number(uint32_t most, const char* what) {
    skip_space_and_comments();
    if (at_end()) truncated();
    if (peek() < '0' || peek() > '9') fail(std::string("no ") + what);
    uint64_t value = 0;
    while (!at_end() && peek() >= '0' && peek() <= '9') {
      value = value * 10 + (take() - '0');
      if (value > most) fail(std::string(what) + " beyond " +
                             std::to_string(most));
    }
    return static_cast<uint32_t>(value);
  }

  // The rest of the line, for PAM's header.
  std::string_view line() {
    const size_t start = at_;
    while (!at_end() && peek() != '\n') ++at_;
    const std::string_view text(
        reinterpret_cast<const char*>(bytes_.data()) + start, at_ - start);
    if (!at_end()) ++at_;
    return text;
  }

 private:
  std::span<const uint8_t> bytes_;
  const std::string& name_;
  size_t at_ = 0;
};

struct Header {
  int kind = 0;  // the digit after "P"
  int64_t width = 0;
  int64_t height = 0;
  uint32_t depth = 1;  // samples per pixel
  uint32_t maxval = 1;
};

void read_pam_header(Cursor& in, Header& header) {
  bool has_width = false, has_height = false, has_depth = false,
       has_maxval = false;
  while (true) {
    if (in.at_end()) in.truncated();
    std::string_view line = in.line();
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.empty() || line.starts_with('#')) continue;
    if (line == "ENDHDR") break;
    const size_t gap = line.find_first_of(" \t");
    const std::string_view key = line.substr(0, gap);
    const std::string_view value =
        gap == std::string_view::npos ? std::string_view() : line.substr(gap);
    if (key == "TUPLTYPE") continue;
    const std::span<const uint8_t> digits(
        reinterpret_cast<const uint8_t*>(value.data()), value.size());
    std::string shown(key);
    Cursor number_cursor(digits, shown);
    const uint32_t limit = key == "MAXVAL" ? 65535u
                           : key == "DEPTH" ? 4u
                                            : uint32_t{INT32_MAX};
    if (key != "WIDTH" && key != "HEIGHT" && key != "DEPTH" &&
        key != "MAXVAL") {
      in.fail("unknown header line '" + std::string(key) + "'");
    }
    uint32_t number = 0;
    try {
      number = number_cursor.number(limit, "value");
      // Nothing but white space may follow the number: "WIDTH 2x" is no
      // width.
      number_cursor.skip_space_and_comments();
      if (!number_cursor.at_end()) number_cursor.fail("after the value");
    } catch (const Failure&) {
      in.fail("bad " + shown + " line");
    }
    if (key == "WIDTH") header.width = number, has_width = true;
    if (key == "HEIGHT") header.height = number, has_height = true;
    if (key == "DEPTH") header.depth = number, has_depth = true;
    if (key == "MAXVAL") header.maxval = number, has_maxval = true;
  }
  if (!has_width || !has_height || !has_depth || !has_maxval) {
    in.fail("a PAM header without WIDTH, HEIGHT, DEPTH and MAXVAL");
  }
  if (header.depth < 1) in.fail("depth 0");
}

Header read_header(Cursor& in) {
  Header header;
  if (in.take() != 'P') in.fail("no P at the start");
  const uint8_t digit = in.take();
  if (digit < '1' || digit > '7') in.fail("an unknown kind");
  header.kind = digit - '0';
  if (header.kind == 7) {
    read_pam_header(in, header);
  } else {
    header.width = in.number(INT32_MAX, "width");
    header.height = in.number(INT32_MAX, "height");
    header.depth = header.kind == 3 || header.kind == 6 ? 3 : 1;
    if (header.kind != 1 && header.kind != 4) {
      header.maxval = in.number(65535, "maximum");
    }
    // Raw samples start after exactly one white-space byte.
    if (header.kind >= 4) {
      if (in.at_end()) in.truncated();
      if (!Cursor::space(in.take())) in.fail("no space after the header");
    }
  }
  if (header.maxval < 1) in.fail("a maximum of 0");
  return header;
}

}  // namespace

ArgbImage decode_pnm(std::span<const uint8_t> bytes, const std::string& name,
                     ProgressBar& bar) {
  Cursor in(bytes, name);
  const Header header = read_header(in);
  if (header.width < 1 || header.height < 1) in.fail("a size below 1");
  if (!fits_pixel_limit(header.width, header.height)) {
    throw file_failure(name, too_large_reason(header.width, header.height));
  }
  const bool plain = header.kind <= 3;
  const bool bitmap = header.kind == 1 || header.kind == 4;
  const uint64_t samples =
      uint64_t(header.width) * uint64_t(header.height) * header.depth;
  const uint64_t sample_bytes = header.maxval > 255 ? 2 : 1;
  // The least the samples can take: a packed bit a pixel for a raw bitmap,
  // one byte or two for other raw samples, a digit for a plain bitmap and a
  // digit and a space for other plain samples.
  const uint64_t least =
      header.kind == 4 ? (uint64_t(header.width) + 7) / 8 * uint64_t(header.height)
      : plain          ? (bitmap ? samples : 2 * samples - 1)
                       : samples * sample_bytes;
  if (in.left() < least) in.truncated();

  ArgbImage image = blank_image(static_cast<int32_t>(header.width),
                                static_cast<int32_t>(header.height));
  const uint32_t maxval = header.maxval;
  const auto scale = [&](uint32_t value) -> uint32_t {
    if (value > maxval) in.fail("a sample beyond the maximum");
    return (value * 255 + maxval / 2) / maxval;
  };
  const auto sample = [&]() -> uint32_t {
    if (plain) {
      if (bitmap) {
        in.skip_space_and_comments();
        const uint8_t c = in.take();
        if (c != '0' && c != '1') in.fail("a bitmap sample other than 0 or 1");
        return c == '1' ? 0 : 255;
      }
      return scale(in.number(65535, "sample"));
    }
    uint32_t value = in.take();
    if (sample_bytes == 2) value = value << 8 | in.take();
    return scale(value);
  };
  const size_t width = static_cast<size_t>(image.width);
  for (int32_t y = 0; y < image.height; ++y) {
    uint32_t* out = image.pixels.data() + size_t(y) * width;
    if (header.kind == 4) {
      for (size_t x = 0; x < width; x += 8) {
        const uint8_t packed = in.take();
        for (size_t bit = 0; bit < 8 && x + bit < width; ++bit) {
          const uint32_t v = (packed >> (7 - bit) & 1) ? 0 : 255;
          out[x + bit] = argb(0xFF, v, v, v);
        }
      }
    } else {
      for (size_t x = 0; x < width; ++x) {
        uint32_t channel[4] = {0, 0, 0, 0xFF};
        for (uint32_t c = 0; c < header.depth; ++c) {
          const uint32_t value = sample();
          if (c < 4) channel[c] = value;
        }
        switch (header.depth) {
          case 1:
            out[x] = argb(0xFF, channel[0], channel[0], channel[0]);
            break;
          case 2:
            out[x] = argb(channel[1], channel[0], channel[0], channel[0]);
            break;
          default:
            out[x] = argb(channel[3], channel[0], channel[1], channel[2]);
        }
      }
    }
    bar.advance(double(y + 1) / image.height);
  }
  return image;
}

}  // namespace kvodither
