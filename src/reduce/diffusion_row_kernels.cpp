/*
 * Chooses the AVX2 row kernels where built in and supported, otherwise the scalar ones.
 */
#include "reduce/diffusion_row_kernels.h"

#include "frame/cpu_features.h"

namespace kvo {

const DiffusionRowKernels& diffusion_row_kernels() {
#if KVO_HAVE_AVX2_KERNELS
  if (cpu_has(kCpuAvx2)) return kDiffusionRowsAvx2;
#endif
  return kDiffusionRowsScalar;
}

}  // namespace kvo
