/*
 * Fills the NEON table by position, in the member order of PixelKernels, where the NEON kernels
 * are built.
 */
#include "utility/pixel_kernels.h"

#if KVO_HAVE_NEON_KERNELS

#include "utility/alpha_class.h"
#include "utility/color_fill.h"
#include "utility/enlarge.h"
#include "utility/value_search.h"

namespace kvo {

const PixelKernels kPixelKernelsNeon = {
    &enlarge_row_neon, &alpha_class_row_neon, &find_in_range_row_neon,
    &fill_color_row_neon};

}  // namespace kvo

#endif
