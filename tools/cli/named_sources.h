#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "thresholds/bayer_matrix.h"

namespace kvodither {

// The values of --matrix and --palette: a built-in name, in any case, or a
// file. A name that is neither a built-in nor an existing file, and does
// not look like a path (no "/" and no "."), is refused with UsageError
// listing the built-in names; a missing file with Failure ("not found").

ThresholdMatrix matrix_by_name_or_file(const std::string& name);

std::vector<uint32_t> palette_by_name_or_file(const std::string& name);

}  // namespace kvodither
