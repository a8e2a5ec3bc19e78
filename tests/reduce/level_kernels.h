#pragma once

#include "reduce/diffusion_kernels.h"

namespace kvo::test {

// The kernels of the four level exports, by name.
struct NamedKernel {
  const char* name;
  const DiffusionKernel* kernel;
};

inline constexpr NamedKernel kLevelKernels[] = {
    {"FloydSteinberg", &kFloydSteinberg},
    {"Burkes", &kBurkes},
    {"SierraTwoRow", &kSierraTwoRow},
    {"Atkinson", &kAtkinson}};

}  // namespace kvo::test
