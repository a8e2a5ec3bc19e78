/*
 * Takes a 24-bit DIB to a palette picture and on to BMP bytes or a preview. choose_palette picks
 * the colours, map_to_palette gives each pixel an index, and library_bmp or indexed_to_argb turns
 * the result into output. IndexedPicture is the shared form: rows bottom-up and dib8_stride apart,
 * colours without alpha. The last two functions convert between it and the top-down, unpadded
 * IndexedForm.
 */
#include "methods/palette_pipeline.h"

#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "files/input_file.h"
#include "files/wide_path.h"
#include "kvoDither.h"
#include "methods/sliced_run.h"
#include "palettes/median_cut.h"
#include "tool_errors.h"

namespace kvodither {
namespace {

// PaletteEntry bytes: blue, green, red, reserved; black past the colours.
std::vector<uint8_t> palette_entries(const std::vector<uint32_t>& colors,
                                     size_t entries) {
  // Zero-filled, so the reserved bytes and the entries past the last colour need no writing. The
  // key 0x102030 is stored as 30 20 10 00, lowest byte first.
  std::vector<uint8_t> bytes(entries * 4, 0);
  for (size_t i = 0; i < colors.size() && i < entries; ++i) {
    bytes[4 * i] = static_cast<uint8_t>(colors[i]);
    bytes[4 * i + 1] = static_cast<uint8_t>(colors[i] >> 8);
    bytes[4 * i + 2] = static_cast<uint8_t>(colors[i] >> 16);
  }
  return bytes;
}

}  // namespace

int32_t count_colors(const Dib24& dib) {
  const int32_t count = VRAMCountColor(dib.bytes.data(), dib.width, dib.height);
  if (count == 0) throw Failure("not enough memory to count the colours");
  return count;
}

std::vector<uint32_t> census_palette(const Dib24& dib) {
  uint32_t colors[256] = {};
  const int32_t count =
      VRAMGetPalette(dib.bytes.data(), dib.width, dib.height, colors);
  if (count == 0) throw Failure("the library refused the picture");
  return std::vector<uint32_t>(colors, colors + count);
}

// Counting comes first because the census stops at 256 colours and could not show that more exist.
// With colors 16, a picture of 12 colours gets exactly those 12, unpadded; one of 17 goes to
// median_cut. source is written in both cases, so it must not be null.
std::vector<uint32_t> choose_palette(const Dib24& dib, int32_t colors,
                                     PaletteSource* source) {
  assert(colors >= 1 && colors <= 256);
  if (count_colors(dib) <= colors) {
    *source = PaletteSource::census;
    return census_palette(dib);
  }
  *source = PaletteSource::median_cut;
  return median_cut(color_histogram(dib24_keys(dib)), colors);
}

IndexedPicture map_to_palette(const Dib24& dib,
                              const std::vector<uint32_t>& palette,
                              ProgressBar& bar) {
  assert(!palette.empty() && palette.size() <= 256);
  IndexedPicture picture;
  picture.width = dib.width;
  picture.height = dib.height;
  picture.palette = palette;
  picture.indices.assign(size_t(dib8_stride(dib.width)) * size_t(dib.height),
                         0);
  const std::vector<uint8_t> entries = palette_entries(palette, palette.size());
  // Progress runs in rows here, not pixels, so the total is the height. A result of 0 is caught
  // inside the lambda to name the cause before run_sliced would throw its general message.
  run_sliced(dib.height, bar, [&](int32_t start_row) {
    const int32_t next = VRAMCopyPalMode(
        dib.bytes.data(), picture.indices.data(), dib.width, dib.height,
        static_cast<int32_t>(palette.size()), entries.data(), start_row);
    if (next == 0) throw Failure("not enough memory to map to the palette");
    return next;
  });
  return picture;
}

// 2 colours fit 1 bit, 3 already need 4, and 17 need 8. More than 256 also gives 8, so the caller
// must keep to that limit.
int32_t bits_for_palette(size_t palette_size) {
  if (palette_size <= 2) return 1;
  if (palette_size <= 16) return 4;
  return 8;
}

// The library writes to a named file, so the picture goes through a scratch folder and is read
// back as bytes. The palette is padded to 2^bits entries: 5 colours at 4 bits gain 11 black ones.
std::vector<uint8_t> library_bmp(const IndexedPicture& picture,
                                 int32_t bits) {
  assert(picture.palette.size() <= (size_t{1} << bits));
  const std::vector<uint8_t> entries =
      palette_entries(picture.palette, size_t{1} << bits);
  std::error_code error_code;
  const std::filesystem::path scratch =
      std::filesystem::temp_directory_path(error_code);
  std::string folder = (scratch / "kvodither-XXXXXX").string();
  // mkdtemp replaces the X's inside folder itself, so the string holds the real name from here on.
  if (error_code || mkdtemp(folder.data()) == nullptr) {
    throw Failure("cannot make a scratch folder in " + scratch.string() + ": " +
                  std::strerror(errno));
  }
  const std::string path = folder + "/picture.bmp";
  const auto wide = utf8_to_wide(path);
  // Cleared so that an error left by an earlier call is not blamed on this one; a value still 0
  // after a failure selects the message about size.
  errno = 0;
  const bool written =
      wide && VRAMSaveFileBMPW(wide->c_str(), picture.indices.data(),
                               picture.width, picture.height, bits,
                               entries.data()) == 1;
  // Saved at once, since reading and removing the file can change errno.
  const int error = errno;
  std::vector<uint8_t> bytes;
  if (written) bytes = read_file(path);
  // A scratch file left in the temporary folder does not spoil the result.
  (void)std::remove(path.c_str());
  // rmdir takes only an empty folder, so the file has to go first.
  rmdir(folder.c_str());
  if (!written) {
    throw Failure("the library could not write the BMP file" +
                  (error != 0 ? std::string(": ") + std::strerror(error)
                              : std::string(" (too large for the format)")));
  }
  return bytes;
}

ArgbImage indexed_to_argb(const IndexedPicture& picture) {
  ArgbImage image = blank_image(picture.width, picture.height);
  const size_t stride = size_t(dib8_stride(picture.width));
  for (int32_t y = 0; y < picture.height; ++y) {
    // Output row y comes from stored row height - 1 - y, so the top line is the last one stored.
    // The step is the stride, not the width, because DIB rows are padded to four bytes: width 5
    // takes 8.
    const uint8_t* in =
        picture.indices.data() + size_t(picture.height - 1 - y) * stride;
    uint32_t* out = image.pixels.data() + size_t(y) * size_t(picture.width);
    for (int32_t x = 0; x < picture.width; ++x) {
      // The lookup is unchecked, so every index must be below the palette's size.
      out[x] = 0xFF000000u | picture.palette[in[x]];
    }
  }
  return image;
}

}  // namespace kvodither

namespace kvodither {

IndexedForm top_down_form(const IndexedPicture& picture) {
  IndexedForm form;
  form.width = picture.width;
  form.height = picture.height;
  for (uint32_t color : picture.palette) {
    form.colors.push_back(0xFF000000u | color);
  }
  const size_t width = size_t(picture.width);
  const size_t stride = size_t(dib8_stride(picture.width));
  form.indices.resize(width * size_t(picture.height));
  for (int32_t y = 0; y < picture.height; ++y) {
    const uint8_t* in =
        picture.indices.data() + size_t(picture.height - 1 - y) * stride;
    // Copies width bytes of each row, leaving the padding behind.
    std::copy_n(in, width, form.indices.data() + size_t(y) * width);
  }
  return form;
}

IndexedPicture bottom_up_picture(const IndexedForm& form) {
  IndexedPicture picture;
  picture.width = form.width;
  picture.height = form.height;
  for (uint32_t color : form.colors) picture.palette.push_back(color & 0xFFFFFF);
  const size_t width = size_t(form.width);
  const size_t stride = size_t(dib8_stride(form.width));
  // The zero fill gives the padding bytes a fixed value, as the copy below writes only width bytes
  // per row.
  picture.indices.assign(stride * size_t(form.height), 0);
  for (int32_t y = 0; y < form.height; ++y) {
    std::copy_n(form.indices.data() + size_t(y) * width, width,
                picture.indices.data() + size_t(form.height - 1 - y) * stride);
  }
  return picture;
}

}  // namespace kvodither
