/*
 * Supplies the platform's monotonic clock as a TickSource, whose context is null because the
 * reader ignores it.
 */
#include "frame/slice_timer.h"

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <chrono>
#endif

namespace kvo {

namespace {

uint64_t read_steady_milliseconds(void*) {
#if defined(_WIN32)
  return GetTickCount64();
#else
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  // The cast truncates toward zero, so 1.9 ms reads as 1.
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
#endif
}

}  // namespace

TickSource steady_tick_source() { return {&read_steady_milliseconds, nullptr}; }

}  // namespace kvo
