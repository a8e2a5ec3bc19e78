#pragma once

#include <cstdint>

namespace kvo {

// A millisecond tick counter of 64-bit range. The library reads the
// platform's monotonic clock; tests pass a scripted one.
struct TickSource {
  uint64_t (*read)(void* context);
  void* context;

  uint64_t now() const { return read(context); }
};

// The platform's monotonic millisecond counter (GetTickCount64 on Windows).
TickSource steady_tick_source();

// The one-second budget of a sliced call, measured from construction.
class SliceTimer {
 public:
  static constexpr uint64_t kBudgetMs = 1000;

  explicit SliceTimer(TickSource ticks) : ticks_(ticks), start_(ticks.now()) {}

  // True once more than the budget has passed. The difference is unsigned,
  // so a counter that went backwards reads as a huge elapsed time and stops
  // the call rather than letting it run on.
  bool budget_spent() const { return ticks_.now() - start_ > kBudgetMs; }

 private:
  TickSource ticks_;
  uint64_t start_;
};

}  // namespace kvo
