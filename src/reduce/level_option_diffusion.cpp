#include "reduce/level_option_diffusion.h"

#include "frame/slice_walk.h"
#include "reduce/error_diffusion.h"
#include "reduce/interior_diffusion_avx2.h"

namespace kvo {
namespace {

struct LevelQuantiser {
  const LevelTables& tables;

  uint32_t operator()(uint32_t pixel, int32_t) const {
    return with_channels(pixel, nearest_level(tables.red, red_of(pixel)),
                         nearest_level(tables.green, green_of(pixel)),
                         nearest_level(tables.blue, blue_of(pixel)));
  }
};

template <typename Interior>
void diffuse_level_row(uint32_t* pixels, const PictureSize& size, int32_t row,
                       int32_t done, const OptionDiffusionPlan& plan,
                       const LevelTables& tables) {
  LevelQuantiser quantise{tables};
  diffuse_option_row_through(Interior{}, pixels, size, row, done, plan,
                             quantise);
}

int32_t diffuse_by_plan(uint32_t* pixels, const SlicedPicture& picture,
                        uint32_t levels, const DiffusionSettings& settings,
                        TickSource ticks, const WorkingMemory& memory,
                        const LevelDiffusionKernels& kernels) {
  const std::optional<OptionDiffusionPlan> plan =
      prepare_option_plan(settings, memory);
  if (!plan) return 0;
  const LevelTables tables = build_level_tables(levels);
  return walk_pixels(picture, ticks, [&](int32_t row, int32_t done) {
    kernels.row(pixels, picture.size, row, done, *plan, tables);
  });
}

}  // namespace

const LevelDiffusionKernels kLevelDiffusionScalar{
    diffuse_level_row<ScalarInterior>};
#if KVO_HAVE_AVX2_KERNELS
const LevelDiffusionKernels kLevelDiffusionAvx2{
    diffuse_level_row<Avx2Interior>};
#endif

int32_t diffuse_levels_with_options(uint32_t* pixels, int32_t width,
                                    int32_t height, uint32_t levels,
                                    int32_t kernel, uint32_t options,
                                    int32_t strength, int32_t start,
                                    TickSource ticks,
                                    const WorkingMemory& memory) {
  DiffusionSettings settings{};
  if (!read_diffusion_settings(kernel, options, strength, settings)) return 0;
  const bool level_export_kernel =
      settings.kernel == &kFloydSteinberg || settings.kernel == &kBurkes ||
      settings.kernel == &kSierraTwoRow || settings.kernel == &kAtkinson;
  // diffuse_error checks the picture as the plan's walk does, so both paths
  // refuse the same arguments.
  if (level_export_kernel && options == 0 && strength == kFullStrength) {
    return diffuse_error(pixels, width, height, levels, start,
                         *settings.kernel, ticks, memory);
  }
  return diffuse_levels_through_plan(pixels, width, height, levels, kernel,
                                     options, strength, start, ticks, memory,
                                     choose_kernels(kLevelDiffusionFamily));
}

int32_t diffuse_levels_through_plan(uint32_t* pixels, int32_t width,
                                    int32_t height, uint32_t levels,
                                    int32_t kernel, uint32_t options,
                                    int32_t strength, int32_t start,
                                    TickSource ticks,
                                    const WorkingMemory& memory,
                                    const LevelDiffusionKernels& kernels) {
  DiffusionSettings settings{};
  if (!read_diffusion_settings(kernel, options, strength, settings)) return 0;
  const auto picture = check_sliced_picture(pixels, width, height, start);
  if (!picture) return 0;
  return diffuse_by_plan(pixels, *picture, levels, settings, ticks, memory,
                         kernels);
}

}  // namespace kvo
