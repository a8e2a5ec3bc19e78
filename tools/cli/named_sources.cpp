/*
 * Resolves the name a user gives for a threshold matrix or a palette, trying the built-in ones
 * first and then reading a file. Between the two steps refuse_unknown_name stops a word that is
 * probably a misspelt built-in, so that the user sees the list of names instead of a file error.
 */
#include "cli/named_sources.h"

#include <filesystem>

#include "palettes/builtin_palettes.h"
#include "palettes/palette_files.h"
#include "thresholds/matrix_files.h"
#include "tool_errors.h"
#include "wording.h"

namespace kvodither {
namespace {

void refuse_unknown_name(const std::string& name, const std::string& what,
                         const std::string& plural,
                         std::span<const std::string_view> names) {
  std::error_code error;
  // The error_code overload returns false instead of throwing when the path cannot be examined. A
  // path-like name passes even if no such file exists, which leaves the failure to the file
  // reader.
  if (std::filesystem::exists(name, error) ||
      name.find_first_of("/.") != std::string::npos) {
    return;
  }
  throw UsageError("unknown " + what + " '" + name + "': the built-in " +
                   plural + " are " + alternatives(names, "and") +
                   "; or give a file");
}

}  // namespace

ThresholdMatrix matrix_by_name_or_file(const std::string& name) {
  if (auto matrix = named_bayer_matrix(name)) return std::move(*matrix);
  refuse_unknown_name(name, "matrix", "matrices", bayer_matrix_names());
  return read_matrix_file(name);
}

std::vector<uint32_t> palette_by_name_or_file(const std::string& name) {
  if (const BuiltinPalette* palette = builtin_palette(name)) {
    return palette->colors;
  }
  refuse_unknown_name(name, "palette", "palettes", builtin_palette_names());
  return read_palette_file(name);
}

}  // namespace kvodither
