// A palette file: any of its three forms is read or refused with a
// Failure; what is read holds 1 to 256 colours of 24 bits, and written as a
// hex list it reads back the same.
#include <cstdlib>
#include <new>

#include "palettes/palette_files.h"
#include "tool_errors.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint32_t> colors;
  try {
    colors = kvodither::parse_palette({data, size}, "fuzz.txt");
  } catch (const kvodither::Failure&) {
    return 0;
  } catch (const std::bad_alloc&) {
    return 0;
  }
  if (colors.empty() || colors.size() > 256) std::abort();
  for (uint32_t color : colors) {
    if (color > 0xFFFFFF) std::abort();
  }
  if (kvodither::parse_hex_palette(kvodither::format_hex_palette(colors),
                                   "again") != colors) {
    std::abort();
  }
  return 0;
}
