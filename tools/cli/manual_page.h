#pragma once

#include <string>

namespace kvodither {

// The manual page kvodither(1) in troff's man macros, made from the same
// table of commands, options and topics as the --help texts, so that the
// two say the same. `kvodither --manual` prints it; the build installs it.
std::string manual_page();

// The release the tool was built with, "major.minor.patch" from the header.
std::string release_version();

}  // namespace kvodither
