#include "palette/palette_mapping.h"

#if KVO_HAVE_AVX2_KERNELS

namespace kvo {

KVO_TARGET_AVX2 void map_palette_row_avx2(const uint8_t* source_row,
                                          uint8_t* index_row, int32_t width,
                                          PaletteCache& cache,
                                          const ActivePalette& palette) {
  map_palette_row<nearest_palette_index_avx2>(source_row, index_row, width,
                                              cache, palette);
}

const PaletteMappingKernels kPaletteMappingAvx2 = {&map_palette_row_avx2,
                                                   &nearest_palette_index_avx2};

}  // namespace kvo

#endif
