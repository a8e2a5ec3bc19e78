/*
 * Exposes four error diffusers through plain C functions that differ only in the kernel they name.
 * Each hands its arguments on unchanged to diffuse_error, which checks the picture, builds a plan
 * in heap memory and walks on from `start`; a refused picture or a failed allocation gives 0
 * before any pixel is changed.
 */
#include "kvoDither.h"
#include "reduce/diffusion_kernels.h"
#include "reduce/error_diffusion.h"

KVO_API int32_t kvoDiffFlDither(uint32_t* pixels, int32_t width, int32_t height,
                                uint32_t levels, int32_t start) noexcept {
  // An error of 16 gives 7 to the right and 3, 5 and 1 below.
  return kvo::diffuse_error(pixels, width, height, levels, start,
                            kvo::kFloydSteinberg, kvo::steady_tick_source(),
                            kvo::heap_working_memory());
}

KVO_API int32_t kvoDiffBuDither(uint32_t* pixels, int32_t width, int32_t height,
                                uint32_t levels, int32_t start) noexcept {
  return kvo::diffuse_error(pixels, width, height, levels, start,
                            kvo::kBurkes, kvo::steady_tick_source(),
                            kvo::heap_working_memory());
}

KVO_API int32_t kvoDiffS2Dither(uint32_t* pixels, int32_t width, int32_t height,
                                uint32_t levels, int32_t start) noexcept {
  return kvo::diffuse_error(pixels, width, height, levels, start,
                            kvo::kSierraTwoRow, kvo::steady_tick_source(),
                            kvo::heap_working_memory());
}

KVO_API int32_t kvoDiffAtDither(uint32_t* pixels, int32_t width, int32_t height,
                                uint32_t levels, int32_t start) noexcept {
  // Reaches two rows below; an error of 80 gives 10 to each of six neighbours.
  return kvo::diffuse_error(pixels, width, height, levels, start,
                            kvo::kAtkinson, kvo::steady_tick_source(),
                            kvo::heap_working_memory());
}
