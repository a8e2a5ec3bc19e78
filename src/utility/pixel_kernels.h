#pragma once

#include <cstdint>

#include "frame/kernel_choice.h"

namespace kvo {

// The row kernels of the pixel utilities: the scalar references and, where
// the processor has AVX2, their twins with the same results to the bit. The
// exports call through the table that choose_kernels() picks from the
// family and never test the processor themselves.
struct PixelKernels {
  // Writes `count` x `factor` pixels to `destination`: each source pixel
  // `factor` times in a row.
  void (*enlarge_row)(const uint32_t* source, int32_t count, int32_t factor,
                      uint32_t* destination);
  // The alpha class of the run (0, 1 or 2, as kvoAlphaCheck answers); it
  // stops at the first partly transparent pixel.
  int32_t (*alpha_class_row)(const uint32_t* pixels, int32_t count);
  // The index of the first pixel of the run whose value lies in
  // [low, high] (low <= high), or `count` when none does.
  int32_t (*find_in_range_row)(const uint32_t* pixels, int32_t count,
                               uint32_t low, uint32_t high);
  // Each visible pixel of the run becomes its alpha byte ORed with `color`.
  void (*fill_color_row)(uint32_t* pixels, int32_t count, uint32_t color);
};

extern const PixelKernels kPixelKernelsScalar;
#if KVO_HAVE_AVX2_KERNELS
extern const PixelKernels kPixelKernelsAvx2;
#endif
#if KVO_HAVE_NEON_KERNELS
extern const PixelKernels kPixelKernelsNeon;
#endif

inline constexpr KernelFamily<PixelKernels> kPixelKernelFamily{
    &kPixelKernelsScalar, KVO_AVX2_TWIN(kPixelKernelsAvx2),
    KVO_NEON_TWIN(kPixelKernelsNeon)};

}  // namespace kvo
