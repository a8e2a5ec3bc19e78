/*
 * Holds the constant table of diffusion kernels and answers lookups and listings from it. A name
 * given by the user is matched against the table to get an entry, and a pointer to that entry
 * travels in DiffusionSettings to diffusion_errors, which sizes the error buffer by the entry's
 * library number. The entries have static storage, so such pointers and the spans handed out stay
 * valid for the whole run.
 */
#include "library_calls/named_kernels.h"

#include <cassert>
#include <cstddef>
#include <vector>

#include "kvoDither.h"
#include "wording.h"

namespace kvodither {
namespace {

// The aliases are named arrays because the table keeps only spans, which own nothing and need
// storage that outlives them.
constexpr std::string_view kFs[] = {"fs"};
constexpr std::string_view kSierra2[] = {"sierra2"};
constexpr std::string_view kJjn[] = {"jjn"};
constexpr std::string_view kSierra3[] = {"sierra3", "sierra"};
constexpr std::string_view kSierraLite[] = {"sierra-2-4a"};
constexpr std::string_view kFalseFs[] = {"false-fs"};

// The order matters: the first entry is the default, and listings follow the table.
constexpr NamedKernel kKernels[] = {
    {"floyd-steinberg", kFs, "Floyd-Steinberg",
     "Four neighbours, the classic.", KVO_KERNEL_FLOYD_STEINBERG},
    {"burkes", {}, "Burkes", "Seven neighbours in two rows.",
     KVO_KERNEL_BURKES},
    {"sierra-two-row", kSierra2, "Two-row Sierra",
     "Seven neighbours in two rows.", KVO_KERNEL_SIERRA_TWO_ROW},
    {"atkinson", {}, "Atkinson",
     "Passes on three quarters of the error: more contrast, lost shadows.",
     KVO_KERNEL_ATKINSON},
    {"jarvis-judice-ninke", kJjn, "Jarvis, Judice and Ninke",
     "Twelve neighbours in three rows: the error spread widest, smoothest.",
     KVO_KERNEL_JARVIS_JUDICE_NINKE},
    {"stucki", {}, "Stucki",
     "Twelve neighbours in three rows, weighted closer in: sharper.",
     KVO_KERNEL_STUCKI},
    {"sierra-three-row", kSierra3, "Three-row Sierra",
     "Ten neighbours in three rows.", KVO_KERNEL_SIERRA_THREE_ROW},
    {"sierra-lite", kSierraLite, "Sierra Lite",
     "Three neighbours: the cheapest, with visible worms.",
     KVO_KERNEL_SIERRA_LITE},
    {"false-floyd-steinberg", kFalseFs, "False Floyd-Steinberg",
     "Three neighbours, no diagonal to the left: coarse diagonal patterns.",
     KVO_KERNEL_FALSE_FLOYD_STEINBERG},
};

}  // namespace

std::span<const NamedKernel> named_kernels() { return kKernels; }

const NamedKernel& default_kernel() { return kKernels[0]; }

const NamedKernel* kernel_by_name(std::string_view given) {
  // Only the given name is converted, so names and aliases in the table must be written in lower
  // case to be found.
  const std::string name = lower_case(given);
  for (const NamedKernel& kernel : kKernels) {
    if (kernel.name == name) return &kernel;
    for (std::string_view alias : kernel.aliases) {
      if (alias == name) return &kernel;
    }
  }
  return nullptr;
}

std::string kernel_names() {
  std::vector<std::string> shown;
  for (const NamedKernel& kernel : kKernels) {
    std::string text(kernel.name);
    if (!kernel.aliases.empty()) {
      text += " (" + alternatives(kernel.aliases, "or") + ")";
    }
    shown.push_back(std::move(text));
  }
  // The views point into the strings of `shown`, so they are made only once it has stopped
  // growing: a reallocation could move short strings and leave views dangling.
  const std::vector<std::string_view> views(shown.begin(), shown.end());
  return alternatives(views);
}

std::vector<int32_t> diffusion_errors(const DiffusionSettings& settings,
                                      int32_t width) {
  const int64_t count = kvoDiffusionErrorCount(width, settings.kernel->id);
  assert(count > 0);
  // The elements start at zero, so a run begins with no error carried in.
  return std::vector<int32_t>(static_cast<std::size_t>(count));
}

}  // namespace kvodither
