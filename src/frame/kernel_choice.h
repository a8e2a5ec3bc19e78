#pragma once

#include <array>
#include <cstddef>

#include "frame/cpu_features.h"

namespace kvo {

// The instruction sets a family of row kernels can come in. Every family is a
// table type (a struct of function pointers) with one table a set: the
// scalar reference, which every build has, and the twins this build compiles,
// each held to the reference bit for bit.
enum class KernelSet { kScalar, kAvx2, kNeon };

template <typename Table>
struct KernelFamily {
  const Table* scalar;
  const Table* avx2;  // null where the build has no AVX2 twin
  const Table* neon;  // null where the build has no NEON twin
};

// A twin's table where the build compiles that set, and null elsewhere, so
// that a family names all its tables in one line on every platform:
//   KernelFamily<T>{&kScalar, KVO_AVX2_TWIN(kAvx2), KVO_NEON_TWIN(kNeon)}
#if KVO_HAVE_AVX2_KERNELS
#define KVO_AVX2_TWIN(table) (&(table))
#else
#define KVO_AVX2_TWIN(table) nullptr
#endif
#if KVO_HAVE_NEON_KERNELS
#define KVO_NEON_TWIN(table) (&(table))
#else
#define KVO_NEON_TWIN(table) nullptr
#endif

inline constexpr std::array<KernelSet, 2> kTwinSets = {KernelSet::kAvx2,
                                                       KernelSet::kNeon};

inline constexpr CpuFeature feature_of(KernelSet set) {
  return set == KernelSet::kAvx2 ? kCpuAvx2 : kCpuNeon;
}

inline constexpr const char* name_of(KernelSet set) {
  switch (set) {
    case KernelSet::kScalar:
      return "scalar";
    case KernelSet::kAvx2:
      return "avx2";
    case KernelSet::kNeon:
      return "neon";
  }
  return "";
}

// The family's table for `set`, or null where the build has none.
template <typename Table>
constexpr const Table* table_of(const KernelFamily<Table>& family,
                                KernelSet set) {
  switch (set) {
    case KernelSet::kScalar:
      return family.scalar;
    case KernelSet::kAvx2:
      return family.avx2;
    case KernelSet::kNeon:
      return family.neon;
  }
  return nullptr;
}

// The table an export calls through: the first twin the build has and the
// processor runs (less any features a test masks), else the reference.
// Every family is chosen here and nowhere else.
template <typename Table>
const Table& choose_kernels(const KernelFamily<Table>& family) {
  const uint32_t features = cpu_features();
  for (const KernelSet set : kTwinSets) {
    const Table* twin = table_of(family, set);
    if (twin != nullptr && (features & feature_of(set)) != 0) return *twin;
  }
  return *family.scalar;
}

}  // namespace kvo
