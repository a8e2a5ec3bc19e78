#pragma once

#include <string>

namespace kvodither {

// The manual page kvodither(1) in troff's man macros, made from the same
// table of commands, options and topics as the --help texts, so that the
// two say the same. `kvodither --manual` prints it; the build installs it.
std::string manual_page();

}  // namespace kvodither
