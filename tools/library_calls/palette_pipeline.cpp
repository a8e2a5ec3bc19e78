#include "library_calls/palette_pipeline.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include "io/held_signals.h"
#include "io/output_file.h"
#include "io/utf8_to_wide.h"
#include "io/write_failure.h"
#include "kvoDither.h"
#include "library_calls/palette_dithers.h"
#include "library_calls/sliced_run.h"
#include "palettes/grey_conversion.h"
#include "tool_errors.h"

namespace kvodither {
namespace {

// PaletteEntry bytes: blue, green, red, reserved; black past the colours.
std::vector<uint8_t> palette_entries(const std::vector<uint32_t>& colors,
                                     size_t entries) {
  std::vector<uint8_t> bytes(entries * 4, 0);
  for (size_t i = 0; i < colors.size() && i < entries; ++i) {
    bytes[4 * i] = static_cast<uint8_t>(colors[i]);
    bytes[4 * i + 1] = static_cast<uint8_t>(colors[i] >> 8);
    bytes[4 * i + 2] = static_cast<uint8_t>(colors[i] >> 16);
  }
  return bytes;
}

}  // namespace

int32_t count_dib_colors(const Dib24& dib) {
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

std::vector<uint32_t> choose_palette(const Dib24& dib, int32_t colors,
                                     PaletteSource* source) {
  assert(colors >= 1 && colors <= 256);
  if (count_dib_colors(dib) <= colors) {
    *source = PaletteSource::census;
    return census_palette(dib);
  }
  *source = PaletteSource::median_cut;
  // The library builds palettes from ARGB pictures: every pixel of a DIB is
  // opaque. The order of the pixels does not change the palette.
  std::vector<uint32_t> pixels = dib24_keys(dib);
  for (uint32_t& pixel : pixels) pixel |= 0xFF000000u;
  uint32_t entries[256] = {};
  const int32_t count =
      kvoBuildPalette(pixels.data(), dib.width, dib.height, colors, entries);
  if (count == 0) throw Failure("not enough memory to build the palette");
  return std::vector<uint32_t>(entries, entries + count);
}

IndexedPicture map_dib_to_palette(const Dib24& dib,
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
  run_sliced(dib.height, bar, [&](int32_t start_row) {
    const int32_t next = VRAMCopyPalMode(
        dib.bytes.data(), picture.indices.data(), dib.width, dib.height,
        static_cast<int32_t>(palette.size()), entries.data(), start_row);
    if (next == 0) throw Failure("not enough memory to map to the palette");
    return next;
  });
  return picture;
}

ArgbImage opaque_over_white(const ArgbImage& image) {
  ArgbImage flat = image;
  for (uint32_t& pixel : flat.pixels) {
    pixel = 0xFF000000u | flatten_over_white(pixel);
  }
  return flat;
}

IndexedPicture diffuse_to_indexed(ArgbImage& image,
                                  const std::vector<uint32_t>& palette,
                                  const DiffusionSettings& settings,
                                  ProgressBar& bar) {
  IndexedForm form;
  form.width = image.width;
  form.height = image.height;
  form.indices.assign(image.pixels.size(), 0);
  diffuse_onto_palette(image, palette, settings, form.indices.data(), bar);
  form.colors = palette;
  return bottom_up_picture(form);
}

IndexedPicture map_to_palette(const ArgbImage& image,
                              const std::vector<uint32_t>& fixed, bool grey,
                              int32_t colors,
                              const std::optional<DiffusionSettings>& dither,
                              ProgressBar& bar, PaletteSource* source) {
  ArgbImage flat = opaque_over_white(image);
  if (grey) convert_to_grey(flat);
  std::vector<uint32_t> palette = fixed;
  if (palette.empty()) palette = choose_palette(to_dib24(flat), colors, source);
  return dither ? diffuse_to_indexed(flat, palette, *dither, bar)
                : map_dib_to_palette(to_dib24(flat), palette, bar);
}

int32_t bits_for_palette(size_t palette_size) {
  if (palette_size <= 2) return 1;
  if (palette_size <= 16) return 4;
  return 8;
}

namespace {

// The size of the file VRAMSaveFileBMPW makes: the headers, 2^bits palette
// entries and rows padded to 32 bits. The library refuses one beyond the
// format's signed 32-bit sizes; the tool says so before it calls.
uint64_t library_bmp_size(const IndexedPicture& picture, int32_t bits) {
  const uint64_t stride = (uint64_t(picture.width) * uint64_t(bits) + 31) / 32 * 4;
  return 54 + 4 * (uint64_t{1} << bits) + stride * uint64_t(picture.height);
}

void refuse_too_large(const IndexedPicture& picture, int32_t bits) {
  const uint64_t size = library_bmp_size(picture, bits);
  if (size > uint64_t{INT32_MAX}) {
    throw Failure("the picture is too large for a BMP file (" +
                  std::to_string(size) + " bytes)");
  }
}

int32_t save_through_library(const wchar_t* path, const IndexedPicture& picture,
                             int32_t bits) {
  assert(picture.palette.size() <= (size_t{1} << bits));
  const std::vector<uint8_t> entries =
      palette_entries(picture.palette, size_t{1} << bits);
  return VRAMSaveFileBMPW(path, picture.indices.data(), picture.width,
                          picture.height, bits, entries.data());
}

// Everything that arrives at `descriptor` until every writer has closed it.
// A failed allocation loses the bytes, not the pipe: the rest is still read,
// so that the writer never waits on a full pipe.
void drain(int descriptor, std::vector<uint8_t>& bytes, bool& complete) {
  uint8_t chunk[1 << 16];
  while (true) {
    const ssize_t got = read(descriptor, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      if (got < 0) complete = false;
      return;
    }
    try {
      if (complete) bytes.insert(bytes.end(), chunk, chunk + got);
    } catch (const std::bad_alloc&) {
      complete = false;
      bytes = {};
    }
  }
}

// The library writes into a pipe of the tool's own, named /dev/fd/N, which it
// writes in place as it writes any pipe, while a thread takes the bytes out:
// no file is made anywhere, so neither a temporary folder nor an
// interruption matters.
std::vector<uint8_t> library_bmp(const IndexedPicture& picture, int32_t bits) {
  refuse_too_large(picture, bits);
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) {
    throw Failure(std::string("cannot make a pipe: ") + std::strerror(errno));
  }
  std::vector<uint8_t> bytes;
  bool complete = true;
  std::thread reader;
  try {
    reader = std::thread([&] { drain(ends[0], bytes, complete); });
  } catch (const std::system_error& error) {
    close(ends[0]);
    close(ends[1]);
    throw Failure(std::string("cannot start a thread: ") + error.what());
  }
  const std::wstring name = L"/dev/fd/" + std::to_wstring(ends[1]);
  const bool written = save_through_library(name.c_str(), picture, bits) == 1;
  close(ends[1]);
  reader.join();
  close(ends[0]);
  if (!complete) throw std::bad_alloc();
  if (!written) throw Failure("the library could not write the BMP file");
  return bytes;
}

// Whether the library replaces the output itself: a regular file, or a name
// where nothing stands yet, spelled in UTF-8 as the wide path needs.
std::optional<std::wstring> replaced_by_library(const std::string& path) {
  if (path == "-") return std::nullopt;
  struct stat status {};
  if (stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
    return std::nullopt;
  }
  return utf8_to_wide(path);
}

}  // namespace

void save_library_bmp(const std::string& path, const IndexedPicture& picture,
                      int32_t bits) {
  const std::optional<std::wstring> wide = replaced_by_library(path);
  if (!wide) {
    // Written by the tool from the library's bytes, so that a failure of
    // the device or the pipe comes with its cause.
    std::vector<uint8_t> bytes;
    try {
      bytes = library_bmp(picture, bits);
    } catch (const Failure& failure) {
      throw file_failure(shown_output_name(path), failure.what());
    }
    write_output_file(path, bytes);
    return;
  }
  try {
    refuse_too_large(picture, bits);
  } catch (const Failure& failure) {
    throw file_failure(path, failure.what());
  }
  // The library's temporary file exists only within the call.
  HeldSignals held;
  const bool written = save_through_library(wide->c_str(), picture, bits) == 1;
  held.release();
  if (!written) throw file_failure(path, reason_found_at(path));
}

ArgbImage indexed_to_argb(const IndexedPicture& picture) {
  ArgbImage image = blank_image(picture.width, picture.height);
  const size_t stride = size_t(dib8_stride(picture.width));
  for (int32_t y = 0; y < picture.height; ++y) {
    const uint8_t* in =
        picture.indices.data() + size_t(picture.height - 1 - y) * stride;
    uint32_t* out = image.pixels.data() + size_t(y) * size_t(picture.width);
    for (int32_t x = 0; x < picture.width; ++x) {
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
  picture.indices.assign(stride * size_t(form.height), 0);
  for (int32_t y = 0; y < form.height; ++y) {
    std::copy_n(form.indices.data() + size_t(y) * width, width,
                picture.indices.data() + size_t(form.height - 1 - y) * stride);
  }
  return picture;
}

}  // namespace kvodither
