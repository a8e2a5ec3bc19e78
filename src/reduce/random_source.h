#pragma once

#include <cstdint>

namespace kvo {

// The pseudo-random generator of the random dither and the calendar clock of
// its default seed. The library uses the C library's srand, rand and time;
// tests pass a scripted source to see every seeding, draw and clock reading.
struct RandomSource {
  void (*seed)(void* context, uint32_t seed);
  int (*draw)(void* context);  // a non-negative value, as rand()
  int64_t (*calendar_seconds)(void* context);
  void* context;
};

// std::srand, std::rand and std::time: the generator whose state runs on
// from one call of a run to the next.
RandomSource c_library_random_source();

}  // namespace kvo
