// The main of every unit-test program. With KVO_FORCE_SCALAR set to
// anything but 0 the whole run uses the scalar reference kernels, so one
// suite checks both the fast kernels and the ones other processors get.
#include <gtest/gtest.h>

#include "frame/cpu_features.h"
#include "support/twin_sets.h"

int main(int argc, char** argv) {
  if (kvo::test::scalar_kernels_forced()) kvo::mask_cpu_features(~0u);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
