/*
 * Keeps one table of picture formats and answers lookups in it, from a name or a path to a format
 * and from a format back to its name or extension. A spelling is therefore changed in one place.
 * Which formats can be written is not in the table but decided in tool_writes.
 */
#include "images/image_format.h"

#include <algorithm>
#include <vector>

#include "wording.h"

namespace kvodither {
namespace {

// The spellings are lower case and without a dot, because the lookups lower only the text they are
// given.
constexpr std::string_view kPng[] = {"png"};
constexpr std::string_view kBmp[] = {"bmp", "dib"};
constexpr std::string_view kPpm[] = {"ppm", "pnm"};
constexpr std::string_view kPgm[] = {"pgm"};
constexpr std::string_view kPam[] = {"pam"};
constexpr std::string_view kGif[] = {"gif"};
constexpr std::string_view kWebp[] = {"webp"};
constexpr std::string_view kJpeg[] = {"jpg", "jpeg", "jpe", "jfif"};
constexpr std::string_view kTiff[] = {"tif", "tiff"};

// The rows hold spans over the arrays above, whose static storage keeps them valid for the whole
// run.
constexpr ImageFormatInfo kFormats[] = {
    {ImageFormat::png, "png", kPng},   {ImageFormat::bmp, "bmp", kBmp},
    {ImageFormat::ppm, "ppm", kPpm},   {ImageFormat::pgm, "pgm", kPgm},
    {ImageFormat::pam, "pam", kPam},   {ImageFormat::gif, "gif", kGif},
    {ImageFormat::webp, "webp", kWebp}, {ImageFormat::jpeg, "jpeg", kJpeg},
    {ImageFormat::tiff, "tiff", kTiff},
};

}  // namespace

std::span<const ImageFormatInfo> image_formats() { return kFormats; }

const ImageFormatInfo& format_info(ImageFormat format) {
  for (const ImageFormatInfo& info : kFormats) {
    if (info.format == format) return info;
  }
  // Reached only for a value without a row, so a new enumerator needs its row or it passes for
  // PNG.
  return kFormats[0];
}

// A leading dot is not stripped: "JPG" finds jpeg, ".jpg" finds nothing.
std::optional<ImageFormat> format_by_name(std::string_view name) {
  const std::string wanted = lower_case(name);
  for (const ImageFormatInfo& info : kFormats) {
    if (info.name == wanted) return info.format;
    for (std::string_view extension : info.extensions) {
      if (extension == wanted) return info.format;
    }
  }
  return std::nullopt;
}

std::optional<ImageFormat> format_of_name(std::string_view path) {
  const size_t slash = path.rfind('/');
  // The directory is cut off first, so the dot in "a.png/out" does not count.
  const std::string_view name =
      slash == std::string_view::npos ? path : path.substr(slash + 1);
  const size_t dot = name.rfind('.');
  // A name such as ".png" is a hidden file without an extension. "out." passes, but its empty
  // extension matches no row.
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  const std::string extension = lower_case(name.substr(dot + 1));
  for (const ImageFormatInfo& info : kFormats) {
    if (std::find(info.extensions.begin(), info.extensions.end(), extension) !=
        info.extensions.end()) {
      return info.format;
    }
  }
  return std::nullopt;
}

bool tool_writes(ImageFormat format) {
  return format != ImageFormat::jpeg && format != ImageFormat::tiff;
}

std::string format_list(std::span<const ImageFormat> formats) {
  std::vector<std::string_view> names;
  for (ImageFormat format : formats) names.push_back(format_info(format).name);
  return alternatives(names);
}

// For jpeg this gives ".jpg", the first extension, not the format's name.
std::string extension_of(ImageFormat format) {
  return "." + std::string(format_info(format).extensions[0]);
}

}  // namespace kvodither
