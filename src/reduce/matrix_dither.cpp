#include "reduce/matrix_dither.h"

#include <cassert>

#include "frame/argument_checks.h"
#include "frame/pixel_channels.h"
#include "frame/slice_walk.h"
#include "kvoDither.h"

namespace kvo {

MatrixThresholds build_matrix_thresholds(const LevelTable& table,
                                         int64_t cells) {
  assert(cells >= 1 && cells <= INT32_MAX);
  // In 32 bits v * M overflows once steps * cells passes 8,421,503; in 64
  // bits it stays below 2^47 for every matrix the checks let through, and
  // the product is never negative, so the division truncates as a floor.
  const int64_t scale = int64_t{table.steps} * cells + 1;
  MatrixThresholds result{};
  for (int v = 0; v < 256; ++v) {
    const LevelBracket bracket = level_bracket(table, v);
    // lower is the index of the level, not its value: the threshold counts
    // cells, in steps of `cells` per level.
    result.choices[static_cast<unsigned>(v)] = {
        (v * scale) / 256 - bracket.lower * cells, table.entries[bracket.lower],
        table.entries[bracket.upper]};
  }
  return result;
}

void matrix_dither_row_scalar(uint32_t* pixels, int32_t count,
                              const int32_t* matrix_row, int32_t matrix_width,
                              int32_t first_cell,
                              const MatrixThresholdTables& tables) {
  assert(first_cell >= 0 && first_cell < matrix_width);
  int32_t cell = first_cell;
  for (int32_t i = 0; i < count; ++i) {
    const uint32_t pixel = pixels[i];
    if (!is_transparent(pixel)) {
      const int32_t m = matrix_row[cell];
      pixels[i] =
          with_channels(pixel, matrix_level(tables.red, red_of(pixel), m),
                        matrix_level(tables.green, green_of(pixel), m),
                        matrix_level(tables.blue, blue_of(pixel), m));
    }
    if (++cell == matrix_width) cell = 0;
  }
}

int32_t matrix_dither(uint32_t* pixels, int32_t width, int32_t height,
                      const int32_t* matrix, int32_t matrix_width,
                      int32_t matrix_height, uint32_t levels, int32_t start,
                      TickSource ticks) {
  // The matrix's size is checked like the picture's, its cell count formed in
  // 64 bits, so the tiling never indexes beyond a buffer of that count.
  const auto matrix_size = check_picture(matrix, matrix_width, matrix_height);
  const auto picture = check_sliced_picture(pixels, width, height, start);
  if (!matrix_size || !picture) return 0;
  const int64_t cells = matrix_size->pixel_count();
  const LevelTables level_tables = build_level_tables(levels);
  const MatrixThresholdTables tables{
      build_matrix_thresholds(level_tables.red, cells),
      build_matrix_thresholds(level_tables.green, cells),
      build_matrix_thresholds(level_tables.blue, cells)};
  return walk_pixels(*picture, ticks, [&](int32_t row, int32_t first_column) {
    matrix_dither_row_scalar(pixels + row * width + first_column,
                             width - first_column,
                             matrix + (row % matrix_height) * matrix_width,
                             matrix_width, first_column % matrix_width, tables);
  });
}

}  // namespace kvo

KVO_API int32_t kvoMatrixDither(uint32_t* pixels, int32_t width, int32_t height,
                                const int32_t* matrix, int32_t matrixWidth,
                                int32_t matrixHeight, uint32_t levels,
                                int32_t start) noexcept {
  return kvo::matrix_dither(pixels, width, height, matrix, matrixWidth,
                            matrixHeight, levels, start,
                            kvo::steady_tick_source());
}
