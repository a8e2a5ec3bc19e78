/*
 * Adapts the C library's generator and clock to RandomSource's callbacks, which ignore their null
 * context.
 */
#include "reduce/random_source.h"

#include <cstdlib>
#include <ctime>

namespace kvo {

namespace {

void seed_c_library(void*, uint32_t seed) {
  // This state is process-wide, so any other rand() or srand() call disturbs a run's sequence.
  std::srand(static_cast<unsigned>(seed));
}

int draw_c_library(void*) { return std::rand(); }

int64_t read_calendar(void*) {
  return static_cast<int64_t>(std::time(nullptr));
}

}  // namespace

RandomSource c_library_random_source() {
  return {&seed_c_library, &draw_c_library, &read_calendar, nullptr};
}

}  // namespace kvo
