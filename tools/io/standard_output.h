#pragma once

#include <string_view>

namespace kvodither {

// Text the tool prints on standard output: results, listings, help. It goes
// through stdio's buffer, so a write can fail when it is made or when the
// buffer is flushed; either way Failure names "standard output" and the
// reason, as for any file the tool writes.
void print_to_stdout(std::string_view text);

// Flushes what print_to_stdout left in the buffer, before the tool exits.
// Throws Failure as above. Once a write has failed (and been reported) the
// buffer is left alone, so that one failure is not reported twice.
void flush_stdout();

}  // namespace kvodither
