#include "reduce/palette_diffusion.h"

#include "frame/slice_walk.h"
#include "palette/palette_mapping.h"
#include "reduce/exact_diffusion_avx2.h"

namespace kvo {
namespace {

// The pixel's nearest entry, through the cache in front of the candidate
// cells. The index goes to the plane, the entry's colour under the pixel's
// own alpha byte into the picture.
template <auto search>
struct PaletteQuantiser {
  PaletteTarget& target;

  uint32_t operator()(uint32_t pixel, int32_t at) const {
    const NearestEntryCache::Found found = target.cache.nearest<search>(
        pixel & ~kAlphaMask, target.cells, target.entries);
    if (target.indices != nullptr) target.indices[at] = found.index;
    return (pixel & kAlphaMask) | found.colour;
  }
};

void diffuse_palette_row(uint32_t* pixels, const PictureSize& size,
                         int32_t row, int32_t done,
                         const OptionDiffusionPlan& plan,
                         const DiffusionErrors& errors,
                         PaletteTarget& target) {
  PaletteQuantiser<nearest_in_list> quantise{target};
  diffuse_option_row(pixels, size, row, done, plan, errors, quantise);
}

#if KVO_HAVE_AVX2_KERNELS
KVO_TARGET_AVX2 void diffuse_palette_row_avx2(
    uint32_t* pixels, const PictureSize& size, int32_t row, int32_t done,
    const OptionDiffusionPlan& plan, const DiffusionErrors& errors,
    PaletteTarget& target) {
  PaletteQuantiser<nearest_in_list_avx2> quantise{target};
  diffuse_option_row_avx2(pixels, size, row, done, plan, errors, quantise);
}
#endif

}  // namespace

const PaletteDiffusionKernels kPaletteDiffusionScalar{diffuse_palette_row};
#if KVO_HAVE_AVX2_KERNELS
const PaletteDiffusionKernels kPaletteDiffusionAvx2{diffuse_palette_row_avx2};
#endif

int32_t diffuse_onto_palette(uint32_t* pixels, int32_t width, int32_t height,
                             const uint32_t* palette, int32_t palette_count,
                             int32_t kernel, uint32_t options, int32_t strength,
                             uint8_t* indices, int32_t* errors, int32_t start,
                             TickSource ticks,
                             const WorkingMemory& memory,
                             const PaletteDiffusionKernels& kernels) {
  DiffusionSettings settings{};
  if (!read_diffusion_settings(kernel, options, strength, settings)) return 0;
  const auto picture = check_sliced_picture(pixels, width, height, start);
  if (!picture || errors == nullptr ||
      !diffusion_error_count(width, kernel) || palette == nullptr ||
      palette_count < 1 || palette_count > 256) {
    return 0;
  }
  std::optional<NearestEntryCache> cache = NearestEntryCache::prepare(
      int64_t{picture->size.pixel_count()} - start, memory);
  if (!cache) return 0;
  const ActivePalette active = load_active_palette_words(palette, palette_count);
  std::optional<CandidateCells> cells = CandidateCells::prepare(active, memory);
  if (!cells) return 0;
  const OptionDiffusionPlan plan = make_option_plan(settings);
  const DiffusionErrors run_errors(errors, width, plan.error_rows);
  run_errors.begin_call(start);
  PaletteTarget target{active, palette, *cells, *cache, indices};
  return walk_pixels(*picture, ticks, [&](int32_t row, int32_t done) {
    kernels.row(pixels, picture->size, row, done, plan, run_errors, target);
  });
}

}  // namespace kvo
