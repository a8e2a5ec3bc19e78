#include "images/image_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "images/image_io_jpeg.h"
#include "images/image_io_png.h"
#include "tool_errors.h"

namespace kvodither {
namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

constexpr uint8_t kJpegStart[3] = {0xFF, 0xD8, 0xFF};

bool starts_with(std::span<const uint8_t> bytes,
                 std::span<const uint8_t> prefix) {
  return bytes.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

}  // namespace

std::vector<uint8_t> read_file(const std::string& path) {
  std::error_code error;
  const auto status = std::filesystem::status(path, error);
  if (status.type() == std::filesystem::file_type::not_found) {
    throw file_failure(path, "not found");
  }
  if (status.type() == std::filesystem::file_type::directory) {
    throw file_failure(path, "is a folder, not a file");
  }
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) {
    throw file_failure(
        path, std::string("cannot be opened: ") + std::strerror(errno));
  }
  std::vector<uint8_t> bytes;
  uint8_t chunk[1 << 16];
  size_t got = 0;
  while ((got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0) {
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
  if (std::ferror(file.get())) {
    throw file_failure(path,
                       std::string("cannot be read: ") + std::strerror(errno));
  }
  return bytes;
}

bool looks_like_image(std::span<const uint8_t> bytes) {
  return starts_with(bytes, kPngSignature) || starts_with(bytes, kJpegStart);
}

ArgbImage decode_image(std::span<const uint8_t> bytes,
                       const std::string& path) {
  if (starts_with(bytes, kPngSignature)) return decode_png(bytes, path);
  if (starts_with(bytes, kJpegStart)) return decode_jpeg(bytes, path);
  if (bytes.empty()) throw file_failure(path, "empty file, not an image");
  throw file_failure(path, "not a PNG or JPEG image");
}

ArgbImage read_image(const std::string& path) {
  return decode_image(read_file(path), path);
}

}  // namespace kvodither
