#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "images/argb_image.h"
#include "images/indexed_form.h"
#include "library_calls/dib_image.h"
#include "library_calls/named_kernels.h"
#include "progress/progress_bar.h"

namespace kvodither {

// A picture of palette indices as VRAMCopyPalMode fills it (an 8-bit DIB,
// bottom-up) with the palette it was mapped to, as keys 0xRRGGBB.
struct IndexedPicture {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> indices;
  std::vector<uint32_t> palette;
};

// VRAMCountColor. Throws Failure when the library cannot get its table.
int32_t count_dib_colors(const Dib24& dib);

// VRAMGetPalette: the first 256 distinct colours, top line first.
std::vector<uint32_t> census_palette(const Dib24& dib);

// How choose_palette found its colours, for messages and the demo page.
enum class PaletteSource { census, median_cut };

// A palette of at most `colors` entries for the picture: its own colours
// when it has no more than that (the census, in its scan order), else the
// library's kvoBuildPalette, dark to light. Throws Failure when the library
// cannot get its working memory.
std::vector<uint32_t> choose_palette(const Dib24& dib, int32_t colors,
                                     PaletteSource* source);

// VRAMCopyPalMode to completion. palette holds 1 to 256 colours.
IndexedPicture map_dib_to_palette(const Dib24& dib,
                              const std::vector<uint32_t>& palette,
                              ProgressBar& bar);

// Every pixel laid over white by its alpha (flatten_over_white), opaque:
// the picture the palette command maps, since a BMP has no alpha.
ArgbImage opaque_over_white(const ArgbImage& image);

// kvoDiffusePalette to completion on an opaque picture, which it changes,
// with its index plane in the form map_dib_to_palette gives.
IndexedPicture diffuse_to_indexed(ArgbImage& image,
                                  const std::vector<uint32_t>& palette,
                                  const DiffusionSettings& settings,
                                  ProgressBar& bar);

// What the palette command makes of a picture: laid over white, turned
// grey when `grey` (convert_to_grey), and mapped onto `fixed` or, when that
// is empty, onto choose_palette's `colors`, by error diffusion or, without
// `dither`, by VRAMCopyPalMode.
IndexedPicture map_to_palette(const ArgbImage& image,
                              const std::vector<uint32_t>& fixed, bool grey,
                              int32_t colors,
                              const std::optional<DiffusionSettings>& dither,
                              ProgressBar& bar, PaletteSource* source);

// The fewest bits of 1, 4 and 8 that hold `palette_size` colours.
int32_t bits_for_palette(size_t palette_size);

// Writes the picture as the BMP file of `bits` that VRAMSaveFileBMPW makes,
// with the palette padded with black to 2^bits entries, at `path` ("-" for
// standard output). A regular file, or a new one, the library replaces
// itself, as it replaces any file; standard output, a device, a pipe and a
// name that is not UTF-8 take the library's bytes through the tool's own
// output (write_output_file). Throws Failure naming the output and the
// cause.
void save_library_bmp(const std::string& path, const IndexedPicture& picture,
                      int32_t bits);

// The indexed picture in colour again, top line first, for a preview.
ArgbImage indexed_to_argb(const IndexedPicture& picture);

// The same picture the other way up, as IndexedForm keeps it, its colours
// opaque: for writing it as a palette PNG.
IndexedForm top_down_form(const IndexedPicture& picture);

// An opaque picture of at most 256 colours as the library's BMP writer
// takes it: bottom-up, rows padded, colours as keys 0xRRGGBB.
IndexedPicture bottom_up_picture(const IndexedForm& form);

}  // namespace kvodither
