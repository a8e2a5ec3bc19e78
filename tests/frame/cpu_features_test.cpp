#include "frame/cpu_features.h"

#include <gtest/gtest.h>

namespace kvo {
namespace {

TEST(CpuFeatures, MaskHidesFeaturesUntilLifted) {
  const uint32_t before = cpu_features();
  const uint32_t earlier_mask = mask_cpu_features(kCpuAvx2);
  EXPECT_FALSE(cpu_has(kCpuAvx2));
  EXPECT_EQ(cpu_features(), before & ~kCpuAvx2);
  mask_cpu_features(earlier_mask);
  EXPECT_EQ(cpu_features(), before);
}

#if !KVO_HAVE_AVX2_KERNELS
TEST(CpuFeatures, NoTwinsMeansNoFeatures) { EXPECT_EQ(cpu_features(), 0u); }
#endif

}  // namespace
}  // namespace kvo
