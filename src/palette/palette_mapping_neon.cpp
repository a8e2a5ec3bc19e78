#include "palette/palette_mapping.h"

#if KVO_HAVE_NEON_KERNELS

namespace kvo {

void map_palette_row_neon(const uint8_t* source_row, uint8_t* index_row,
                          int32_t width, PaletteCache& cache,
                          const ActivePalette& palette) {
  map_palette_row<nearest_palette_index_neon>(source_row, index_row, width,
                                              cache, palette);
}

const PaletteMappingKernels kPaletteMappingNeon = {&map_palette_row_neon,
                                                   &nearest_palette_index_neon};

}  // namespace kvo

#endif
