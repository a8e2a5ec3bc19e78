/*
 * Fills the constant tables of row kernels, one per instruction set. The initialisers go by
 * position, so they must keep the member order of PixelKernels.
 */
#include "utility/pixel_kernels.h"

#include "utility/alpha_class.h"
#include "utility/color_fill.h"
#include "utility/enlarge.h"
#include "utility/value_search.h"

namespace kvo {

const PixelKernels kPixelKernelsScalar = {
    &enlarge_row_scalar, &alpha_class_row_scalar, &find_in_range_row_scalar,
    &fill_color_row_scalar};

#if KVO_HAVE_AVX2_KERNELS
const PixelKernels kPixelKernelsAvx2 = {
    &enlarge_row_avx2, &alpha_class_row_avx2, &find_in_range_row_avx2,
    &fill_color_row_avx2};
#endif

}  // namespace kvo
