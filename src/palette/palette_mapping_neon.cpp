#include "palette/palette_mapping.h"

#if KVO_HAVE_NEON_KERNELS

namespace kvo {

// The cells answer most pixels from a cube's word; the rest search short
// lists, as the reference does.
void map_palette_row_neon(const uint8_t* source_row, uint8_t* index_row,
                          int32_t width, CandidateCells& cells) {
  map_pixels_one_by_one<nearest_in_list>(source_row, index_row, 0, width,
                                         cells);
}

const PaletteMappingKernels kPaletteMappingNeon = {&map_palette_row_neon,
                                                   &nearest_palette_index_neon};

}  // namespace kvo

#endif
