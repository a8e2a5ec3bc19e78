#pragma once

#include <cstdio>
#include <cstdlib>

// A broken invariant ends the run, which libFuzzer reports like a crash and
// keeps the input that caused it.
#define KVO_FUZZ_CHECK(condition)                                             \
  do {                                                                        \
    if (!(condition)) {                                                       \
      static_cast<void>(std::fprintf(stderr, "%s:%d: broken invariant: %s\n", \
                                     __FILE__, __LINE__, #condition));        \
      std::abort();                                                           \
    }                                                                         \
  } while (false)
