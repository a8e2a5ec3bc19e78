/*
 * Feeds arbitrary bytes to the TIFF decoder under a lowered pixel limit; pictures that decode make
 * the round trip as PNG, not TIFF.
 */
#include "images/tiff_reader.h"
#include "images/png_writer.h"
#include "reader_checks.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  return limit_pixels_for_fuzzing();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  check_reader(
      {data, size},
      [](std::span<const uint8_t> bytes) {
        return kvodither::decode_tiff(bytes, "fuzz.tiff");
      },
      [](const kvodither::ArgbImage& image) {
        return kvodither::encode_png(image);
      });
  return 0;
}
