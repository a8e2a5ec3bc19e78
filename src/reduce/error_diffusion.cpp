#include "reduce/error_diffusion.h"

#include <algorithm>
#include <cassert>

#include "frame/pixel_channels.h"
#include "frame/slice_walk.h"
#include "reduce/diffusion_row_kernels.h"

namespace kvo {
namespace {

// One channel of a neighbour after its share has arrived. Each share is
// clamped on its own as it arrives, never summed with other shares first:
// a pixel that overflows and then receives an opposite share ends elsewhere
// than the sum of its shares would put it.
int with_share(int channel, const ShareTable& shares, int error) {
  return std::clamp(channel + shares.share(error), 0, 255);
}

struct ActiveNeighbours {
  const PlannedNeighbour* list[kMaxDiffusionNeighbours];
  int count = 0;
};

// Quantises the pixel at column x and hands its error to the active
// neighbours; near a side of the picture each neighbour's column is tested.
template <bool kTestColumns>
void diffuse_pixel(uint32_t* row_pixels, int32_t x,
                   const ActiveNeighbours& active, const LevelTables& tables) {
  uint32_t* const here = row_pixels + x;
  const uint32_t pixel = *here;
  if (is_transparent(pixel)) return;
  const int red = red_of(pixel);
  const int green = green_of(pixel);
  const int blue = blue_of(pixel);
  const uint32_t quantised =
      with_channels(pixel, nearest_level(tables.red, red),
                    nearest_level(tables.green, green),
                    nearest_level(tables.blue, blue));
  // A pixel already on the grid has no error to spread.
  if (quantised == pixel) return;
  *here = quantised;
  const int red_error = red - red_of(quantised);
  const int green_error = green - green_of(quantised);
  const int blue_error = blue - blue_of(quantised);

  for (int k = 0; k < active.count; ++k) {
    const PlannedNeighbour& neighbour = *active.list[k];
    if (kTestColumns &&
        (x < neighbour.first_x || x >= neighbour.end_x)) {
      continue;
    }
    uint32_t* const there = here + neighbour.offset;
    const uint32_t target = *there;
    // A transparent pixel is a hole: its share is dropped, not passed on,
    // and its colour bits stay exactly as they are.
    if (is_transparent(target)) continue;
    // A channel without error gets a share of 0, and a channel value clamps
    // to itself, so it comes out unchanged without a test.
    *there = with_channels(
        target, with_share(red_of(target), neighbour.shares, red_error),
        with_share(green_of(target), neighbour.shares, green_error),
        with_share(blue_of(target), neighbour.shares, blue_error));
  }
}

}  // namespace

WorkingRecord<DiffusionPlan> prepare_diffusion_plan(
    const DiffusionKernel& kernel, uint32_t levels, int32_t width,
    const WorkingMemory& memory) {
  assert(kernel.neighbours.size() <= kMaxDiffusionNeighbours);
  WorkingRecord<DiffusionPlan> planned =
      allocate_working_record<DiffusionPlan>(memory);
  if (!planned) return planned;
  DiffusionPlan& plan = *planned;
  plan.kernel = &kernel;
  plan.tables = build_level_tables(levels);
  plan.neighbour_count = static_cast<int>(kernel.neighbours.size());
  for (int k = 0; k < plan.neighbour_count; ++k) {
    const DiffusionNeighbour& from = kernel.neighbours[static_cast<size_t>(k)];
    assert(from.dy > 0 || (from.dy == 0 && from.dx > 0));
    // diffuse_row_scalar skips the column tests two columns from the sides.
    assert(from.dx >= -2 && from.dx <= 2);
    PlannedNeighbour& to = plan.neighbours[static_cast<size_t>(k)];
    to.offset = std::ptrdiff_t{from.dy} * width + from.dx;
    to.dy = from.dy;
    // The column tests x > -dx - 1 for a neighbour to the left and
    // x < width - dx for one to the right: the neighbour must lie in the
    // same row of the picture, never wrap into the row before or after.
    to.first_x = from.dx < 0 ? -from.dx : 0;
    to.end_x = from.dx > 0 ? width - from.dx : width;
    to.shares = build_share_table(from.weight, kernel.divisor);
  }
  fill_value_shares(kernel, plan.tables, plan.value_shares);
  return planned;
}

void diffuse_columns_scalar(uint32_t* pixels, const PictureSize& size,
                            int32_t row, int32_t first_column,
                            int32_t end_column, const DiffusionPlan& plan) {
  assert(row >= 0 && row < size.height);
  assert(first_column >= 0 && first_column <= end_column &&
         end_column <= size.width);

  // Neighbours in rows below the picture are dropped for the whole row.
  ActiveNeighbours active;
  const int32_t rows_below = size.height - 1 - row;
  for (int k = 0; k < plan.neighbour_count; ++k) {
    const PlannedNeighbour& neighbour = plan.neighbours[static_cast<size_t>(k)];
    if (neighbour.dy <= rows_below) active.list[active.count++] = &neighbour;
  }

  // Columns two or more away from both edges have every neighbour of the
  // row inside the picture and skip the column tests.
  uint32_t* row_pixels = pixels + row * size.width;
  const int32_t inner_begin = std::min(2, end_column);
  const int32_t inner_end = std::min(std::max(size.width - 2, 0), end_column);
  int32_t x = first_column;
  for (; x < inner_begin; ++x) {
    diffuse_pixel<true>(row_pixels, x, active, plan.tables);
  }
  for (; x < inner_end; ++x) {
    diffuse_pixel<false>(row_pixels, x, active, plan.tables);
  }
  for (; x < end_column; ++x) {
    diffuse_pixel<true>(row_pixels, x, active, plan.tables);
  }
}

void diffuse_row_scalar(uint32_t* pixels, const PictureSize& size, int32_t row,
                        int32_t first_column, const DiffusionPlan& plan) {
  assert(first_column < size.width);
  diffuse_columns_scalar(pixels, size, row, first_column, size.width, plan);
}

int32_t diffuse_error(uint32_t* pixels, int32_t width, int32_t height,
                      uint32_t levels, int32_t start,
                      const DiffusionKernel& kernel, TickSource ticks,
                      const WorkingMemory& memory) {
  const auto picture = check_sliced_picture(pixels, width, height, start);
  if (!picture) return 0;
  const WorkingRecord<DiffusionPlan> plan =
      prepare_diffusion_plan(kernel, levels, width, memory);
  if (!plan) return 0;
  const DiffusionRowKernels& kernels = choose_kernels(kDiffusionRowFamily);
  // The band's working rows are a working table like the plan: refused,
  // the call gives 0 before any pixel is read or the clock started.
  WorkingTable<uint32_t> band_rows;
  if (kernels.band != nullptr && kernels.band_fits(*plan, width)) {
    band_rows =
        allocate_working_table<uint32_t>(memory, band_scratch_pixels(width));
    if (!band_rows) return 0;
  }
  if (!band_rows) {
    return walk_pixels(*picture, ticks, [&](int32_t row, int32_t first_column) {
      kernels.row(pixels, picture->size, row, first_column, *plan);
    });
  }
  const int32_t first_row = start / width;
  const int32_t first_column = start % width;
  const int32_t next_row = walk_row_bands(
      first_row, height, ticks, [&](int32_t row, RowEnd row_end) {
        if (row == first_row && first_column > 0) {
          kernels.row(pixels, picture->size, row, first_column, *plan);
          row_end();
          return;
        }
        kernels.band(pixels, picture->size, row, *plan, band_rows.get(),
                     row_end);
      });
  return next_row * width;
}

}  // namespace kvo
