/*
 * Feeds raw bytes to the PNM decoder through check_reader and writes decoded pictures back as PAM
 * for the round-trip comparison.
 */
#include "images/pnm_reader.h"
#include "images/pnm_writer.h"
#include "reader_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  check_reader(
      {data, size},
      [](std::span<const uint8_t> bytes) {
        return kvodither::decode_pnm(bytes, "fuzz.pam");
      },
      [](const kvodither::ArgbImage& image) {
        return kvodither::encode_pnm(image, kvodither::ImageFormat::pam);
      });
  return 0;
}
