#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kvodither {

// The library's nine error-diffusion kernels, each with the name the
// command line takes, its short aliases, the title the demo shows and the
// kernel number kvoDiffuseLevels and kvoDiffusePalette take. Everything that
// names a kernel reads this table.
struct NamedKernel {
  std::string_view name;
  std::span<const std::string_view> aliases;
  std::string_view title;
  std::string_view note;  // what to look for, for the demo page
  int32_t id;             // KVO_KERNEL_...
};

std::span<const NamedKernel> named_kernels();

// The first entry, Floyd-Steinberg.
const NamedKernel& default_kernel();

// By name or alias, in any case; null for a name the table does not hold.
const NamedKernel* kernel_by_name(std::string_view name);

// "floyd-steinberg (fs), burkes, ... or false-floyd-steinberg (false-fs)".
std::string kernel_names();

}  // namespace kvodither

namespace kvodither {

// How an error diffusion runs: its kernel, the options KVO_SERPENTINE and
// KVO_LINEAR_LIGHT, and the strength in 256ths of the error.
struct DiffusionSettings {
  const NamedKernel* kernel = &default_kernel();
  uint32_t options = 0;
  int32_t strength = 256;
};

// The error buffer of one run of kvoDiffuseLevels or kvoDiffusePalette with
// these settings over a picture `width` pixels wide.
std::vector<int32_t> diffusion_errors(const DiffusionSettings& settings,
                                      int32_t width);

}  // namespace kvodither
