/*
 * Turns matrix text into a ThresholdMatrix whose values are stored row after row. The file reader
 * loads the bytes and hands them to the parser with the path, which serves only for error
 * messages. Each line is cut off the text, stripped of its comment, parsed into a row and appended
 * once its length and the new total size pass.
 */
#include "thresholds/matrix_files.h"

#include <charconv>
#include <cstdint>
#include <vector>

#include "images/argb_image.h"
#include "io/input_file.h"
#include "images/image_reader.h"
#include "tool_errors.h"

namespace kvodither {

ThresholdMatrix parse_matrix(std::string_view text, const std::string& path) {
  ThresholdMatrix matrix;
  int line_number = 0;
  while (!text.empty()) {
    ++line_number;
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // With no newline left, end is npos and the rest is consumed, so an unterminated last line is
    // still read.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    line = line.substr(0, line.find('#'));
    std::vector<int32_t> row;
    size_t at = 0;
    while ((at = line.find_first_not_of(" \t\r,", at)) !=
           std::string_view::npos) {
      int32_t value = 0;
      const char* first = line.data() + at;
      const char* last = line.data() + line.size();
      const auto [next, error] = std::from_chars(first, last, value);
      // A number must stop at a separator or the line's end: "3.5" stops at the point and is
      // refused, as is a value outside int32_t.
      if (error != std::errc() ||
          (next < last &&
           std::string_view(" \t\r,").find(*next) == std::string_view::npos)) {
        throw file_failure(path, "line " + std::to_string(line_number) +
                                     ": expected whole numbers");
      }
      row.push_back(value);
      at = static_cast<size_t>(next - line.data());
    }
    if (row.empty()) continue;
    if (matrix.height > 0 && int32_t(row.size()) != matrix.width) {
      throw file_failure(path, "line " + std::to_string(line_number) + ": " +
                                   std::to_string(row.size()) +
                                   " values where the first row has " +
                                   std::to_string(matrix.width));
    }
    // Counts this row in, before any of it is stored.
    if (!fits_pixel_limit(int64_t(row.size()), int64_t(matrix.height) + 1)) {
      throw file_failure(path, "the matrix is too large");
    }
    matrix.width = int32_t(row.size());
    ++matrix.height;
    matrix.values.insert(matrix.values.end(), row.begin(), row.end());
  }
  if (matrix.height == 0) throw file_failure(path, "holds no matrix values");
  return matrix;
}

ThresholdMatrix read_matrix_file(const std::string& path) {
  const std::vector<uint8_t> bytes = read_file(path);
  return parse_matrix(
      std::string_view(reinterpret_cast<const char*>(bytes.data()),
                       bytes.size()),
      path);
}

}  // namespace kvodither
