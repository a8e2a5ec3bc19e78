#include "library_calls/named_kernels.h"

#include <vector>

#include "kvoDither.h"
#include "wording.h"

namespace kvodither {
namespace {

constexpr NamedKernel kKernels[] = {
    {"floyd-steinberg", "Floyd-Steinberg", "Four neighbours, the classic.",
     kvoDiffFlDither},
    {"burkes", "Burkes", "Seven neighbours in two rows.", kvoDiffBuDither},
    {"sierra2", "Two-row Sierra", "Seven neighbours in two rows.",
     kvoDiffS2Dither},
    {"atkinson", "Atkinson",
     "Passes on three quarters of the error: more contrast, lost shadows.",
     kvoDiffAtDither},
};

}  // namespace

std::span<const NamedKernel> named_kernels() { return kKernels; }

const NamedKernel& default_kernel() { return kKernels[0]; }

const NamedKernel* kernel_by_name(std::string_view name) {
  for (const NamedKernel& kernel : kKernels) {
    if (kernel.name == name) return &kernel;
  }
  return nullptr;
}

std::string kernel_names() {
  std::vector<std::string_view> names;
  for (const NamedKernel& kernel : kKernels) names.push_back(kernel.name);
  return alternatives(names);
}

}  // namespace kvodither
