#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kvodither {

// The whole content of a file, "-" meaning standard input. Throws Failure
// naming the file: not found, a folder, or the reason it cannot be read.
std::vector<uint8_t> read_file(const std::string& path);

// "standard input" for "-", else the path itself: how messages name a file.
std::string shown_name(const std::string& path);

}  // namespace kvodither
