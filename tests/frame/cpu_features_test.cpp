#include "frame/cpu_features.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace kvo {
namespace {

TEST(CpuFeatures, ScopedMaskHidesFeaturesUntilItsScopeEnds) {
  const uint32_t before = cpu_features();
  {
    const ScopedCpuFeatureMask masked(kCpuAvx2 | kCpuNeon);
    EXPECT_FALSE(cpu_has(kCpuAvx2));
    EXPECT_FALSE(cpu_has(kCpuNeon));
    EXPECT_EQ(cpu_features(), before & ~(kCpuAvx2 | kCpuNeon));
  }
  EXPECT_EQ(cpu_features(), before);
}

// A failed assertion returns from the test body early; the mask must not
// outlive it, or every later twin test would run the references.
void fail_while_masked() {
  const ScopedCpuFeatureMask masked(~0u);
  ASSERT_TRUE(false) << "an early return";
}

TEST(CpuFeatures, ScopedMaskIsLiftedByAFailedAssertion) {
  const uint32_t before = cpu_features();
  EXPECT_FATAL_FAILURE(fail_while_masked(), "an early return");
  EXPECT_EQ(cpu_features(), before);
}

#if !KVO_HAVE_AVX2_KERNELS && !KVO_HAVE_NEON_KERNELS
TEST(CpuFeatures, NoTwinsMeansNoFeatures) { EXPECT_EQ(cpu_features(), 0u); }
#endif

}  // namespace
}  // namespace kvo
