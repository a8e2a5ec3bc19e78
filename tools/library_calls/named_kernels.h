#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kvodither {

// The library's four error-diffusion kernels, each with the name the
// command line takes, the title the demo shows and its export. Everything
// that names a kernel reads this table.
struct NamedKernel {
  std::string_view name;
  std::string_view title;
  std::string_view note;  // what to look for, for the demo page
  int32_t (*diffuse)(uint32_t* pixels, int32_t width, int32_t height,
                     uint32_t levels, int32_t start) noexcept;
};

std::span<const NamedKernel> named_kernels();

// The first entry, Floyd-Steinberg.
const NamedKernel& default_kernel();

// By name; null for a name the table does not hold.
const NamedKernel* kernel_by_name(std::string_view name);

// "floyd-steinberg, burkes, sierra2 or atkinson".
std::string kernel_names();

}  // namespace kvodither
