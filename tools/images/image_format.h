#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kvodither {

// The picture formats of the tool's files. Every one is read, told apart
// by its first bytes whatever the file's name; all but JPEG and TIFF are
// written, chosen by the output's extension or by --format.
enum class ImageFormat { png, bmp, ppm, pgm, pam, gif, webp, jpeg, tiff };

struct ImageFormatInfo {
  ImageFormat format;
  std::string_view name;  // as --format takes it
  std::span<const std::string_view> extensions;  // the first is written
};

std::span<const ImageFormatInfo> image_formats();
const ImageFormatInfo& format_info(ImageFormat format);

// By the name's extension, in any case; empty for an extension the table
// does not hold (or none).
std::optional<ImageFormat> format_of_name(std::string_view path);

// By the --format value: a format's name or one of its extensions.
std::optional<ImageFormat> format_by_name(std::string_view name);

// Whether the tool writes files of the format at all.
bool tool_writes(ImageFormat format);

// "png, bmp, ppm, pgm or pam": the formats a command writes.
std::string format_list(std::span<const ImageFormat> formats);

// The extension a file of the format is given, ".png".
std::string extension_of(ImageFormat format);

}  // namespace kvodither
