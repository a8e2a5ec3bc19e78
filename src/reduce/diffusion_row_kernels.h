#pragma once

#include <cstdint>

#include "frame/argument_checks.h"
#include "frame/kernel_choice.h"
#include "frame/slice_walk.h"
#include "reduce/diffusion_bands.h"
#include "reduce/error_diffusion.h"

namespace kvo {

// The row kernels of error diffusion: the scalar reference and, on x86-64
// with AVX2, its twin, which also works bands of rows (diffusion_bands.h).
struct DiffusionRowKernels {
  void (*row)(uint32_t* pixels, const PictureSize& size, int32_t row,
              int32_t first_column, const DiffusionPlan& plan);
  // Null where the set has no bands.
  bool (*band_fits)(const DiffusionPlan& plan, int32_t width);
  void (*band)(uint32_t* pixels, const PictureSize& size, int32_t first_row,
               const DiffusionPlan& plan, uint32_t* scratch, RowEnd row_end);
};

inline constexpr DiffusionRowKernels kDiffusionRowsScalar{diffuse_row_scalar,
                                                          nullptr, nullptr};
#if KVO_HAVE_AVX2_KERNELS
inline constexpr DiffusionRowKernels kDiffusionRowsAvx2{
    diffuse_row_avx2, band_fits_avx2, diffuse_band_avx2};
#endif

inline constexpr KernelFamily<DiffusionRowKernels> kDiffusionRowFamily{
    &kDiffusionRowsScalar, KVO_AVX2_TWIN(kDiffusionRowsAvx2), nullptr};

}  // namespace kvo
