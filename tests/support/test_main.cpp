// The main of every unit-test program. With KVO_FORCE_SCALAR set to
// anything but 0 the whole run uses the scalar reference kernels, so one
// suite checks both the fast kernels and the ones other processors get.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "frame/cpu_features.h"

int main(int argc, char** argv) {
  const char* force_scalar = std::getenv("KVO_FORCE_SCALAR");
  if (force_scalar != nullptr && std::strcmp(force_scalar, "0") != 0 &&
      force_scalar[0] != '\0') {
    kvo::mask_cpu_features(~0u);
  }
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
