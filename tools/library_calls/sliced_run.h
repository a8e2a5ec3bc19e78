#pragma once

#include <cstdint>
#include <functional>

#include "progress/progress_bar.h"

namespace kvodither {

// Runs one of the library's sliced calls to completion: `call(start)` is
// made from 0 and again with each result until the result is `total`, the
// bar advanced after every call. Throws Failure when the
// library refuses (a result of 0), which the tool's own checks should have
// made impossible.
void run_sliced(int32_t total, ProgressBar& bar,
                const std::function<int32_t(int32_t start)>& call);

}  // namespace kvodither
