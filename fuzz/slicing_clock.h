#pragma once

#include <cstdint>

#include "frame/slice_timer.h"

namespace kvo::fuzz {

// A clock that spends a sliced call's budget after every `rows_per_call`
// rows: read k, after the k-th row of the call, shows
// (k / rows_per_call) x 1001 ms. One per call.
struct SlicingClock {
  uint64_t reads = 0;
  uint64_t rows_per_call;

  TickSource source() { return {&SlicingClock::read, this}; }

  static uint64_t read(void* context) {
    auto* self = static_cast<SlicingClock*>(context);
    return self->reads++ / self->rows_per_call * 1001;
  }
};

}  // namespace kvo::fuzz
