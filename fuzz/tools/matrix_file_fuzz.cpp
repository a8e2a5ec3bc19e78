// A threshold matrix file is read or refused with a Failure; what is read
// is a whole rectangle of values.
#include <cstdlib>
#include <new>
#include <string_view>

#include "thresholds/matrix_files.h"
#include "tool_errors.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kvodither::ThresholdMatrix matrix;
  try {
    matrix = kvodither::parse_matrix(
        std::string_view(reinterpret_cast<const char*>(data), size),
        "fuzz.txt");
  } catch (const kvodither::Failure&) {
    return 0;
  } catch (const std::bad_alloc&) {
    return 0;
  }
  if (matrix.width < 1 || matrix.height < 1 ||
      matrix.values.size() != size_t(matrix.width) * size_t(matrix.height)) {
    std::abort();
  }
  return 0;
}
