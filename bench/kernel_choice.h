#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>

#include "frame/cpu_features.h"

namespace kvo::bench {

// Runs one benchmark with the scalar reference kernels (simd:0) or with the
// fastest twins the processor has (simd:1), so that both stand in one run
// beside the same memcpy.
class KernelChoice {
 public:
  explicit KernelChoice(const benchmark::State& state)
      : mask_(state.range(0) == 0 ? ~0u : 0u) {}

 private:
  ScopedCpuFeatureMask mask_;
};

}  // namespace kvo::bench

// Registers a benchmark once per kernel set.
#define KVO_BENCHMARK_BOTH_KERNELS(function) \
  BENCHMARK(function)->ArgName("simd")->Arg(0)->Arg(1)
