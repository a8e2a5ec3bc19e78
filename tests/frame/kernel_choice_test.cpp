#include "frame/kernel_choice.h"

#include <gtest/gtest.h>

#include "palette/palette_mapping.h"
#include "reduce/diffusion_row_kernels.h"
#include "reduce/posterize.h"
#include "reduce/tiled_threshold.h"
#include "support/twin_sets.h"
#include "utility/pixel_kernels.h"

namespace kvo {
namespace {

// Each family's choice, seen as the address of the table it picks, beside
// the family's tables.
struct FamilyChoice {
  const char* name;
  const void* chosen;
  const void* scalar;
  const void* avx2;
  const void* neon;
};

template <typename Table>
FamilyChoice family_choice(const char* name,
                           const KernelFamily<Table>& family) {
  return {name, &choose_kernels(family), family.scalar, family.avx2,
          family.neon};
}

std::vector<FamilyChoice> every_family_choice() {
  return {family_choice("posterize", kPosterizeFamily),
          family_choice("diffusion rows", kDiffusionRowFamily),
          family_choice("tiled thresholds", kTiledThresholdFamily),
          family_choice("pixel utilities", kPixelKernelFamily),
          family_choice("palette mapping", kPaletteMappingFamily)};
}

// The run with the scalar kernels forced must really run the references:
// with every feature masked, no family may hand out a twin.
TEST(KernelChoice, EveryFamilyPicksItsReferenceWhileTheFeaturesAreMasked) {
  const ScopedCpuFeatureMask forced(~0u);
  for (const FamilyChoice& family : every_family_choice()) {
    EXPECT_EQ(family.chosen, family.scalar) << family.name;
  }
}

TEST(KernelChoice, EveryFamilyPicksTheTwinThisRunAllows) {
  for (const FamilyChoice& family : every_family_choice()) {
    const void* expected = family.scalar;
    if (family.neon != nullptr && cpu_has(kCpuNeon)) expected = family.neon;
    if (family.avx2 != nullptr && cpu_has(kCpuAvx2)) expected = family.avx2;
    EXPECT_EQ(family.chosen, expected) << family.name;
    if (test::scalar_kernels_forced()) {
      EXPECT_EQ(family.chosen, family.scalar) << family.name;
    }
  }
}

// Where the run says which twins it expects (CI does), a runner that lacks
// them fails here instead of passing on references alone.
TEST(KernelChoice, TheTwinsThisRunRequiresAreThere) {
  for (const KernelSet set : kTwinSets) {
    if (!test::twin_set_required(set)) continue;
    if (test::scalar_kernels_forced()) continue;
    EXPECT_TRUE(cpu_has(feature_of(set)))
        << name_of(set) << " twins are required but do not run here";
  }
}

struct ListCase {
  const char* list;
  KernelSet set;
  bool named;
};

TEST(TwinSets, RequiredSetsAreNamedWhole) {
  const ListCase cases[] = {
      {"avx2", KernelSet::kAvx2, true},
      {"neon,avx2", KernelSet::kAvx2, true},
      {"avx2,neon", KernelSet::kNeon, true},
      {",neon,", KernelSet::kNeon, true},
      {"", KernelSet::kAvx2, false},
      {"avx", KernelSet::kAvx2, false},
      {"avx2x", KernelSet::kAvx2, false},
      {"neon", KernelSet::kAvx2, false},
  };
  for (const ListCase& c : cases) {
    EXPECT_EQ(test::names_twin_set(c.list, c.set), c.named)
        << "\"" << c.list << "\" naming " << name_of(c.set);
  }
}

// A runner that lacks the twins a run requires must fail, not skip; a run
// that forces the scalar kernels on purpose skips them.
TEST(TwinSets, ATwinTestThatCannotRunFailsOnlyWhereItsSetIsRequired) {
  using test::twin_test_outcome;
  using test::TwinTestOutcome;
  EXPECT_EQ(twin_test_outcome(true, true, false), TwinTestOutcome::kRun);
  EXPECT_EQ(twin_test_outcome(false, true, false), TwinTestOutcome::kFail);
  EXPECT_EQ(twin_test_outcome(false, true, true), TwinTestOutcome::kSkip);
  EXPECT_EQ(twin_test_outcome(false, false, false), TwinTestOutcome::kSkip);
}

}  // namespace
}  // namespace kvo
