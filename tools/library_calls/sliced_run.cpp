/*
 * Drives a resumable library call from 0 to its total, rejecting any result that does not advance.
 */
#include "library_calls/sliced_run.h"

#include "tool_errors.h"

namespace kvodither {

void run_sliced(int32_t total, ProgressBar& bar,
                const std::function<int32_t(int32_t start)>& call) {
  int32_t next = 0;
  do {
    const int32_t result = call(next);
    // A total of 0 always throws here, before the division below.
    if (result <= next || result > total) {
      throw Failure("the library refused the picture");
    }
    next = result;
    bar.advance(static_cast<double>(next) / total);
  } while (next < total);
}

}  // namespace kvodither
