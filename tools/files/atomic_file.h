#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace kvodither {

// Writes `bytes` to a new file beside `path` and renames it over `path` only
// once it is complete and flushed to disk, so `path` never holds a partial
// file: it keeps its old content until the rename, and a failed write leaves
// it untouched and removes the temporary file. An interrupt (SIGINT, SIGTERM)
// during the write removes the temporary file too. Throws Failure naming
// `path`.
void write_file_atomically(const std::string& path,
                           std::span<const uint8_t> bytes);

// Refuses an output that is the input itself (by identity, so another name
// for the same file counts) or an existing folder. Throws UsageError.
void check_output_path(const std::string& output, const std::string& input);

}  // namespace kvodither
