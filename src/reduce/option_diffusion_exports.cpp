/*
 * Forwards the C entry points of option diffusion to the routines that do the work, giving the two
 * diffusing calls a steady clock, heap working memory and the kernels chosen from their family.
 */
#include "kvoDither.h"
#include "reduce/diffusion_errors.h"
#include "reduce/level_option_diffusion.h"
#include "reduce/palette_diffusion.h"

// An empty count becomes 0, so 0 means that no error buffer fits this width and kernel;
// kvoDiffusePalette returns 0 for the same pairs.
KVO_API int64_t kvoDiffusionErrorCount(int32_t width,
                                       int32_t kernel) noexcept {
  return kvo::diffusion_error_count(width, kernel).value_or(0);
}

KVO_API int32_t kvoDiffuseLevels(uint32_t* pixels, int32_t width,
                                 int32_t height, uint32_t levels,
                                 int32_t kernel, uint32_t options,
                                 int32_t strength, int32_t* errors,
                                 int32_t start) noexcept {
  return kvo::diffuse_levels_with_options(pixels, width, height, levels,
                                          kernel, options, strength, errors,
                                          start, kvo::steady_tick_source(),
                                          kvo::heap_working_memory(),
                                          kvo::choose_kernels(
                                              kvo::kLevelDiffusionFamily));
}

// Being noexcept, it lets no exception cross into the caller: one thrown below would end the
// process. Refused arguments and failed allocations come back as 0.
KVO_API int32_t kvoDiffusePalette(uint32_t* pixels, int32_t width,
                                  int32_t height, const uint32_t* palette,
                                  int32_t paletteCount, int32_t kernel,
                                  uint32_t options, int32_t strength,
                                  uint8_t* indices, int32_t* errors,
                                  int32_t start) noexcept {
  return kvo::diffuse_onto_palette(
      pixels, width, height, palette, paletteCount, kernel, options, strength,
      indices, errors, start, kvo::steady_tick_source(),
      kvo::heap_working_memory(),
      kvo::choose_kernels(kvo::kPaletteDiffusionFamily));
}
