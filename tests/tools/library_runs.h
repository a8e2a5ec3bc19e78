#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "tools/fixture_images.h"

namespace kvo::tools_test {

// A sliced export run in the documented loop, as any host runs it:
// `call(start)` from 0 until the result reaches `total`.
template <typename Call>
void run_to_end(int32_t total, Call call) {
  int32_t next = 0;
  do {
    next = call(next);
    ASSERT_GT(next, 0) << "the library refused the picture";
  } while (next < total);
}

}  // namespace kvo::tools_test
