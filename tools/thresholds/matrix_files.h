#pragma once

#include <string>
#include <string_view>

#include "thresholds/bayer_matrix.h"

namespace kvodither {

// Reads a threshold matrix from a text file: one matrix row per line, whole
// numbers (negative ones too) separated by spaces, tabs or commas, every row
// as long as the first; blank lines and text after '#' are skipped. Throws
// Failure naming `path` and the line.
ThresholdMatrix read_matrix_file(const std::string& path);

ThresholdMatrix parse_matrix(std::string_view text, const std::string& path);

}  // namespace kvodither
