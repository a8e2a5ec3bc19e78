#pragma once

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "frame/kernel_choice.h"

namespace kvo::test {

// KVO_FORCE_SCALAR set to anything but "" or "0": the whole run uses the
// scalar references (test_main.cpp masks every feature).
inline bool scalar_kernels_forced() {
  const char* value = std::getenv("KVO_FORCE_SCALAR");
  return value != nullptr && value[0] != '\0' && std::strcmp(value, "0") != 0;
}

// KVO_REQUIRE_TWINS names the twin sets a run expects, separated by commas
// ("avx2", "neon"): a twin test that cannot run one of them fails instead of
// skipping, unless the scalar kernels are forced on purpose.
inline bool twin_set_required(KernelSet set) {
  const char* value = std::getenv("KVO_REQUIRE_TWINS");
  if (value == nullptr) return false;
  const std::string_view wanted = name_of(set);
  std::string_view list = value;
  while (!list.empty()) {
    const std::size_t comma = list.find(',');
    if (list.substr(0, comma) == wanted) return true;
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return false;
}

}  // namespace kvo::test
