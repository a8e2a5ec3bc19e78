#pragma once

#include <cstdint>
#include <vector>

#include "frame/slice_timer.h"

namespace kvo::test {

// A tick source for tests: each read returns the next of `readings`, and the
// last one again once they run out. It counts its reads.
class ScriptedTicks {
 public:
  explicit ScriptedTicks(std::vector<uint64_t> readings)
      : readings_(std::move(readings)) {}

  TickSource source() { return {&ScriptedTicks::read, this}; }
  int reads() const { return reads_; }

 private:
  static uint64_t read(void* context) {
    auto* self = static_cast<ScriptedTicks*>(context);
    const size_t at = static_cast<size_t>(self->reads_++);
    return at < self->readings_.size() ? self->readings_[at]
                                       : self->readings_.back();
  }

  std::vector<uint64_t> readings_;
  int reads_ = 0;
};

// A tick source that advances by `step` ms on every read: with a step above
// the budget every row ends its call, with 0 no call ever runs out of time.
class SteppingTicks {
 public:
  explicit SteppingTicks(uint64_t step) : step_(step) {}

  TickSource source() { return {&SteppingTicks::read, this}; }
  int reads() const { return reads_; }

 private:
  static uint64_t read(void* context) {
    auto* self = static_cast<SteppingTicks*>(context);
    return self->step_ * static_cast<uint64_t>(self->reads_++);
  }

  uint64_t step_;
  int reads_ = 0;
};

// Ticks that never advance: one call does the whole picture.
inline SteppingTicks frozen_ticks() { return SteppingTicks(0); }

// Ticks that spend the budget after every row.
inline SteppingTicks row_by_row_ticks() { return SteppingTicks(1001); }

}  // namespace kvo::test
