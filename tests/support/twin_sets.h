#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "frame/cpu_features.h"
#include "frame/kernel_choice.h"

namespace kvo::test {

// KVO_FORCE_SCALAR set to anything but "" or "0": the whole run uses the
// scalar references (test_main.cpp masks every feature).
inline bool scalar_kernels_forced() {
  const char* value = std::getenv("KVO_FORCE_SCALAR");
  return value != nullptr && value[0] != '\0' && std::strcmp(value, "0") != 0;
}

// Whether `list`, names separated by commas, names `set` ("avx2", "neon").
inline bool names_twin_set(std::string_view list, KernelSet set) {
  const std::string_view wanted = name_of(set);
  while (!list.empty()) {
    const std::size_t comma = list.find(',');
    if (list.substr(0, comma) == wanted) return true;
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return false;
}

// KVO_REQUIRE_TWINS names the twin sets a run expects: a twin test that
// cannot run one of them fails instead of skipping, unless the scalar
// kernels are forced on purpose.
inline bool twin_set_required(KernelSet set) {
  const char* value = std::getenv("KVO_REQUIRE_TWINS");
  return value != nullptr && names_twin_set(value, set);
}

enum class TwinTestOutcome { kRun, kSkip, kFail };

// What a twin test of a set does: it runs where the processor runs the set
// and the run does not mask it; elsewhere it is skipped, or fails where the
// run requires the set without forcing the scalar kernels.
constexpr TwinTestOutcome twin_test_outcome(bool runs, bool required,
                                            bool forced) {
  if (runs) return TwinTestOutcome::kRun;
  return required && !forced ? TwinTestOutcome::kFail : TwinTestOutcome::kSkip;
}

// The twin sets of a family that this build compiles, whether or not the
// processor runs them: a twin added to a family is tested from then on.
template <typename Table>
std::vector<KernelSet> twin_sets_of(const KernelFamily<Table>& family) {
  std::vector<KernelSet> sets;
  for (const KernelSet set : kTwinSets) {
    if (table_of(family, set) != nullptr) sets.push_back(set);
  }
  return sets;
}

// For a twin test's SetUp: skips or fails the test as twin_test_outcome
// says.
inline void skip_unless_twins_run(KernelSet set) {
  switch (twin_test_outcome(cpu_has(feature_of(set)), twin_set_required(set),
                            scalar_kernels_forced())) {
    case TwinTestOutcome::kRun:
      return;
    case TwinTestOutcome::kFail:
      FAIL() << name_of(set) << " twins are required but do not run here";
    case TwinTestOutcome::kSkip:
      GTEST_SKIP() << name_of(set) << " twins do not run here";
  }
}

inline KernelSet twin_set_of(KernelSet set) { return set; }

template <typename... Rest>
KernelSet twin_set_of(const std::tuple<KernelSet, Rest...>& param) {
  return std::get<0>(param);
}

// Tests of one family's twins, each test run once for every twin set the
// build has (KVO_INSTANTIATE_TWIN_TESTS), and each twin held byte for byte
// to the family's scalar table. `Param` is the set alone, or a tuple of the
// set and the suite's own cases.
template <const auto& kFamily, typename Param = KernelSet>
class TwinTest : public testing::TestWithParam<Param> {
 protected:
  void SetUp() override { skip_unless_twins_run(set()); }

  KernelSet set() const { return twin_set_of(this->GetParam()); }
  static const auto& scalar() { return *kFamily.scalar; }
  const auto& twin() const { return *table_of(kFamily, set()); }
};

// Names each instance by its twin set ("avx2"), then by its case's name
// where the case has one, else by the instance's index.
struct TwinTestName {
  template <typename Param>
  std::string operator()(const testing::TestParamInfo<Param>& info) const {
    std::string name = name_of(twin_set_of(info.param));
    if constexpr (!std::is_same_v<Param, KernelSet>) {
      name += '_';
      if constexpr (requires { std::string(std::get<1>(info.param).name); }) {
        for (const char c : std::string(std::get<1>(info.param).name)) {
          if (std::isalnum(static_cast<unsigned char>(c)) != 0) name += c;
        }
      } else {
        name += std::to_string(info.index);
      }
    }
    return name;
  }
};

}  // namespace kvo::test

// Instantiates a TwinTest suite once for every twin set of `family` the
// build has; a build with no twin has no instance, and says nothing of it.
#define KVO_INSTANTIATE_TWIN_TESTS(suite, family)                           \
  INSTANTIATE_TEST_SUITE_P(                                                 \
      Twins, suite, ::testing::ValuesIn(::kvo::test::twin_sets_of(family)), \
      ::kvo::test::TwinTestName{});                                         \
  GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(suite)

// The same, each set combined with every case of the generator `cases`.
#define KVO_INSTANTIATE_TWIN_TESTS_OVER(suite, family, cases)             \
  INSTANTIATE_TEST_SUITE_P(                                               \
      Twins, suite,                                                       \
      ::testing::Combine(                                                 \
          ::testing::ValuesIn(::kvo::test::twin_sets_of(family)), cases), \
      ::kvo::test::TwinTestName{});                                       \
  GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(suite)
