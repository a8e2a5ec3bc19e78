/*
 * Passes each fuzz input to check_reader along with a BMP decoder and a truecolor BMP encoder for
 * the decoded image.
 */
#include "images/bmp_reader.h"
#include "images/truecolor_bmp_writer.h"
#include "reader_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  check_reader(
      {data, size},
      [](std::span<const uint8_t> bytes) {
        // The bytes come from memory, so the name is a fixed placeholder.
        return kvodither::decode_bmp(bytes, "fuzz.bmp");
      },
      [](const kvodither::ArgbImage& image) {
        return kvodither::encode_truecolor_bmp(image);
      });
  return 0;
}
