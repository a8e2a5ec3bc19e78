#include "palette/palette_mapping.h"

#include "frame/argument_checks.h"
#include "frame/slice_walk.h"
#include "kvoDither.h"
#include "palette/dib_layout.h"

namespace kvo {

void map_palette_row_scalar(const uint8_t* source_row, uint8_t* index_row,
                            int32_t width, CandidateCells& cells) {
  map_pixels_one_by_one<nearest_in_list>(source_row, index_row, 0, width,
                                         cells);
}

const PaletteMappingKernels kPaletteMappingScalar = {&map_palette_row_scalar,
                                                     &nearest_palette_index};

int32_t map_to_palette(const uint8_t* source, uint8_t* indices, int32_t width,
                       int32_t height, int32_t palette_count,
                       const uint8_t* palette, int32_t start_row,
                       TickSource ticks, const WorkingMemory& memory) {
  const auto size = check_picture(source, width, height);
  if (!size || indices == nullptr || palette == nullptr) return 0;
  if (palette_count < 1 || palette_count > 256) return 0;
  if (start_row < 0 || start_row >= height) return 0;

  const ActivePalette active = load_active_palette(palette, palette_count);
  std::optional<CandidateCells> cells = CandidateCells::prepare(active, memory);
  if (!cells) return 0;
  const PaletteRowKernel map_row = choose_kernels(kPaletteMappingFamily).map_row;
  const int64_t source_stride = dib_stride(width, 24);
  const int64_t index_stride = dib_stride(width, 8);
  // The walk starts its timer here, after the cells' tables have been
  // allocated, so that the allocation does not eat into the first second.
  return walk_rows(start_row, height, ticks, [&](int32_t row) {
    map_row(source + dib_row_offset(row, source_stride),
            indices + dib_row_offset(row, index_stride), width, *cells);
  });
}

}  // namespace kvo

KVO_API int32_t VRAMCopyPalMode(const uint8_t* source, uint8_t* indices,
                                int32_t width, int32_t height,
                                int32_t paletteCount, const uint8_t* palette,
                                int32_t startRow) noexcept {
  return kvo::map_to_palette(source, indices, width, height, paletteCount,
                             palette, startRow, kvo::steady_tick_source(),
                             kvo::heap_working_memory());
}
