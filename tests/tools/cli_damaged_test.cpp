// Damaged and implausible input is an error with its reason, and is found
// out before the tool takes the memory or the time that its header claims:
// a few hundred bytes claiming 16384 x 16384 pixels fail at once.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <zlib.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tools/fixture_images.h"
#include "tools/tool_runner.h"

namespace kvo::tools_test {
namespace {

void put_big_endian(std::string& bytes, size_t at, uint32_t value) {
  for (int k = 0; k < 4; ++k)
    bytes[at + size_t(k)] = char(value >> (24 - 8 * k));
}

// A small PNG whose IHDR claims another size, its CRC made right.
std::string png_claiming(const std::string& png, uint32_t width,
                         uint32_t height) {
  std::string bytes = png;
  put_big_endian(bytes, 16, width);
  put_big_endian(bytes, 20, height);
  put_big_endian(
      bytes, 29,
      uint32_t(crc32(0, reinterpret_cast<const Bytef*>(&bytes[12]), 17)));
  return bytes;
}

// A JPEG whose SOF claims another size.
std::string jpeg_claiming(const std::string& jpeg, uint16_t width,
                          uint16_t height) {
  std::string bytes = jpeg;
  for (size_t at = 2; at + 9 < bytes.size(); ++at) {
    const auto marker = uint8_t(bytes[at + 1]);
    if (uint8_t(bytes[at]) == 0xFF && (marker == 0xC0 || marker == 0xC2)) {
      bytes[at + 5] = char(height >> 8);
      bytes[at + 6] = char(height);
      bytes[at + 7] = char(width >> 8);
      bytes[at + 8] = char(width);
      break;
    }
  }
  return bytes;
}

std::string png_chunk(const std::string& type, const std::string& data) {
  std::string bytes(4, '\0');
  put_big_endian(bytes, 0, uint32_t(data.size()));
  const std::string body = type + data;
  std::string crc(4, '\0');
  put_big_endian(crc, 0,
                 uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()),
                                uInt(body.size()))));
  return bytes + body + crc;
}

// A PNG of 8-bit samples of `color_type` whose IDAT holds `rows` (filter
// bytes included) compressed, and then `after` (bytes past the stream's end).
std::string png_of(uint32_t width, uint32_t height, int color_type,
                   const std::string& rows, const std::string& palette = "",
                   const std::string& after = "") {
  std::string header(13, '\0');
  put_big_endian(header, 0, width);
  put_big_endian(header, 4, height);
  header[8] = 8;
  header[9] = char(color_type);
  std::string packed(compressBound(uLong(rows.size())), '\0');
  uLongf size = packed.size();
  compress(reinterpret_cast<Bytef*>(packed.data()), &size,
           reinterpret_cast<const Bytef*>(rows.data()), uLong(rows.size()));
  packed.resize(size);
  std::string bytes = "\x89PNG\r\n\x1a\n" + png_chunk("IHDR", header);
  if (!palette.empty()) bytes += png_chunk("PLTE", palette);
  return bytes + png_chunk("IDAT", packed + after) + png_chunk("IEND", "");
}

// A JPEG whose SOF0 marker is made another (`marker`) of `precision` bits.
std::string jpeg_marked(const std::string& jpeg, uint8_t marker,
                        uint8_t precision) {
  std::string bytes = jpeg;
  const size_t at = bytes.find("\xFF\xC0");
  bytes[at + 1] = char(marker);
  bytes[at + 4] = char(precision);
  return bytes;
}

std::string noise_jpeg(const std::string& path, int32_t side,
                       bool progressive) {
  std::vector<uint8_t> samples(size_t(side) * size_t(side) * 3);
  uint32_t state = 7;
  for (uint8_t& sample : samples) {
    state = state * 1103515245u + 12345u;
    sample = uint8_t(state >> 24);
  }
  write_jpeg(path, side, side, samples, 75, false, progressive);
  return read_bytes(path);
}

struct DamageCase {
  std::string name;
  std::function<std::string(ToolTest&)> make;  // the damaged file's bytes
  std::string reason;
};

class DamagedInputTest : public ToolTest,
                         public ::testing::WithParamInterface<DamageCase> {
 public:
  std::string at(const std::string& name) { return path(name); }
};

std::vector<DamageCase> damage_cases() {
  const auto small_png = [](ToolTest& test) {
    auto& self = static_cast<DamagedInputTest&>(test);
    write_rgba_png(self.at("small.png"), mixed_fixture(8, 8));
    return read_bytes(self.at("small.png"));
  };
  const auto jpeg = [](ToolTest& test, int32_t side, bool progressive) {
    return noise_jpeg(static_cast<DamagedInputTest&>(test).at("n.jpg"), side,
                      progressive);
  };
  return {
      {"PngClaimingAHugePicture",
       [=](ToolTest& t) { return png_claiming(small_png(t), 16384, 16384); },
       "truncated PNG data"},
      {"PngOfOneLongRow",
       [=](ToolTest& t) { return png_claiming(small_png(t), 1u << 28, 1); },
       "truncated PNG data"},
      {"PngTextChunkClaimingAGigabyte",
       [=](ToolTest& t) {
         const std::string png = small_png(t);
         // After the IHDR: a tEXt chunk whose length says 1 GiB.
         return png.substr(0, 33) + std::string("\x40\x00\x00\x00tEXtx", 9) +
                png.substr(33);
       },
       "truncated PNG data"},
      {"JpegClaimingAHugePicture",
       [=](ToolTest& t) {
         return jpeg_claiming(jpeg(t, 8, false), 16384, 16384);
       },
       "truncated JPEG data"},
      {"ProgressiveJpegClaimingAHugePicture",
       [=](ToolTest& t) {
         return jpeg_claiming(jpeg(t, 8, true), 16384, 16384);
       },
       "truncated JPEG data"},
      {"JpegCutShortButEnded",
       [=](ToolTest& t) {
         // The first half of the scan data, then the end-of-image marker:
         // libjpeg warns of a premature end of the data segment and would
         // fill the rest with grey.
         const std::string whole = jpeg(t, 64, false);
         return whole.substr(0, whole.size() / 2) + "\xFF\xD9";
       },
       "damaged JPEG data (Corrupt JPEG data: premature end of data segment)"},
      {"JpegWithABadHuffmanCode",
       [=](ToolTest& t) {
         std::string bytes = jpeg(t, 64, false);
         for (size_t i = bytes.size() / 2; i < bytes.size() / 2 + 64; ++i) {
           bytes[i] = char(0xFE);
         }
         return bytes;
       },
       "damaged JPEG data (Corrupt JPEG data"},
      {"BmpClaimingAHugePicture",
       [](ToolTest&) {
         std::string bytes(54, '\0');
         bytes[0] = 'B', bytes[1] = 'M', bytes[10] = 54, bytes[14] = 40;
         bytes[18] = 0, bytes[19] = 0x40;  // 16384 x 16384
         bytes[22] = 0, bytes[23] = 0x40;
         bytes[26] = 1, bytes[28] = 24;
         return bytes + std::string(300, '\x55');
       },
       "truncated BMP data"},
      {"PpmClaimingAHugePicture",
       [](ToolTest&) { return "P6 16384 16384 255\n" + std::string(300, 'x'); },
       "truncated Netpbm data"},
      {"PngPaletteIndexBeyondThePalette",
       [](ToolTest&) {
         // Two colours; the second row's first pixel is index 5.
         return png_of(3, 2, 3, std::string("\0\0\1\0\0\5\1\0", 8),
                       std::string("\xFF\0\0\0\xFF\0", 6));
       },
       "damaged PNG data (palette index 5 beyond the palette's 2 colours)"},
      {"PngImageDataBeyondTheRows",
       [](ToolTest&) {
         // Three rows of grey for a picture of two.
         const std::string row("\0\x40\x80", 3);
         return png_of(2, 2, 0, row + row + row);
       },
       "damaged PNG data (image data beyond the declared rows)"},
      {"PngDataAfterTheCompressedStream",
       [](ToolTest&) {
         const std::string row("\0\x40\x80", 3);
         return png_of(2, 2, 0, row + row, "", "more");
       },
       "damaged PNG data (data after the end of the compressed stream)"},
      {"BmpPixelsInsideItsHeaders",
       [](ToolTest&) {
         std::string bytes(54, '\0');
         bytes[0] = 'B', bytes[1] = 'M', bytes[10] = 20, bytes[14] = 40;
         bytes[18] = 2, bytes[22] = 2, bytes[26] = 1, bytes[28] = 24;
         return bytes + std::string(16, '\x55');
       },
       "damaged BMP data (pixel rows at byte 20, inside the headers, which "
       "end at byte 54)"},
      {"PamNumberWithMoreAfterIt",
       [](ToolTest&) {
         return "P7\nWIDTH 2x\nHEIGHT 1\nDEPTH 3\nMAXVAL 255\nENDHDR\n" +
                std::string(6, '\0');
       },
       "damaged Netpbm data (bad WIDTH line)"},
      {"LosslessJpeg",
       [=](ToolTest& t) { return jpeg_marked(jpeg(t, 16, false), 0xC3, 8); },
       "lossless JPEG pictures (SOF type 0xc3) are not supported"},
      {"TwelveBitJpeg",
       [=](ToolTest& t) { return jpeg_marked(jpeg(t, 16, false), 0xC1, 12); },
       "JPEG pictures of 12-bit samples are not supported"},
      {"PamWithoutItsEnd",
       [](ToolTest&) {
         return std::string("P7\nWIDTH 2\nHEIGHT 2\nDEPTH 3\n");
       },
       "truncated Netpbm data"},
  };
}

TEST_P(DamagedInputTest, FailsAtOnceWithTheReason) {
  const DamageCase& c = GetParam();
  write_bytes(path("bad"), c.make(*this));
  // The tool may not take the memory the header claims: it runs with room
  // for its own working set only. An address-space bound would stop the
  // sanitizers' shadow memory, so they run unbounded.
#if !defined(__SANITIZE_ADDRESS__)
  rlimit before{};
  getrlimit(RLIMIT_AS, &before);
  rlimit bounded = before;
  bounded.rlim_cur = 512ull << 20;
  setrlimit(RLIMIT_AS, &bounded);
#endif
  // Beyond the tool's default limit, the files' own sizes are what stops
  // them.
  const ToolRun run = run_tool({"diffuse", path("bad"), "--max-pixels",
                                "2147483647", "-o", path("out.png")});
#if !defined(__SANITIZE_ADDRESS__)
  setrlimit(RLIMIT_AS, &before);
#endif
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("bad: " + c.reason), std::string::npos) << run.err;
  EXPECT_FALSE(std::filesystem::exists(path("out.png")));
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedInputTest,
                         ::testing::ValuesIn(damage_cases()),
                         [](const auto& test) { return test.param.name; });

}  // namespace
}  // namespace kvo::tools_test
