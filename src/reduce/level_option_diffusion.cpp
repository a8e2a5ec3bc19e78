/*
 * Diffuses a picture onto a fixed set of levels per channel, as a resumable call that checks its
 * input, builds its tables once and then walks the rows. The entry point turns the settings into a
 * plan, tries to obtain working rows for bands, and hands everything to the walk together with a
 * set of kernels. The scalar kernel looks up nearest levels pixel by pixel, while the AVX2 kernels
 * read them from a table filled beforehand by the same lookup, so a given byte reaches the same
 * level on either path. Plan, error rows and target are shared by reference and must outlive the
 * walk.
 */
#include "reduce/level_option_diffusion.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>

#include "frame/slice_walk.h"
#include "reduce/exact_diffusion_avx2.h"
#include "reduce/exact_diffusion_band_avx2.h"

namespace kvo {
namespace {

struct LevelQuantiser {
  const LevelTables& tables;

  // The pixel's index is ignored, because a level depends on the channel's byte alone.
  uint32_t operator()(uint32_t pixel, int32_t) const {
    return with_channels(pixel, nearest_level(tables.red, red_of(pixel)),
                         nearest_level(tables.green, green_of(pixel)),
                         nearest_level(tables.blue, blue_of(pixel)));
  }
};

// The levels a channel at a time, from the target's table of each byte.
struct LevelChannelQuantiser {
  const LevelTarget& target;

  // Returns the packed word, domain value in the low 16 bits and level above. The byte indexes the
  // table unchecked, so it must lie in 0 to 255.
  uint32_t level_in_domain(std::size_t channel, int byte) const {
    return target.levels_in_domain[channel][static_cast<unsigned>(byte)];
  }
};

template <bool kLinear>
void fill_levels_in_domain(LevelTarget& target) {
  // Blue comes first so that index c is also the channel's byte position in a pixel, which the
  // lane quantiser's shift by 8 * c relies on.
  const std::array<const LevelTable*, 3> tables = {
      &target.tables.blue, &target.tables.green, &target.tables.red};
  for (std::size_t c = 0; c < 3; ++c) {
    for (int byte = 0; byte < 256; ++byte) {
      const int level = nearest_level(*tables[c], byte);
      target.levels_in_domain[c][static_cast<unsigned>(byte)] =
          static_cast<uint32_t>(ChannelDomain<kLinear>::of_byte(level)) |
          static_cast<uint32_t>(level) << 16;
    }
  }
}

void diffuse_level_row(uint32_t* pixels, const PictureSize& size, int32_t row,
                       int32_t done, const OptionDiffusionPlan& plan,
                       const DiffusionErrors& errors,
                       const LevelTarget& target) {
  LevelQuantiser quantise{target.tables};
  diffuse_option_row(pixels, size, row, done, plan, errors, quantise);
}

#if KVO_HAVE_AVX2_KERNELS
KVO_TARGET_AVX2 void diffuse_level_row_avx2(
    uint32_t* pixels, const PictureSize& size, int32_t row, int32_t done,
    const OptionDiffusionPlan& plan, const DiffusionErrors& errors,
    const LevelTarget& target) {
  LevelChannelQuantiser quantise{target};
  diffuse_option_row_avx2(pixels, size, row, done, plan, errors, quantise);
}

// The levels of eight lanes: a gather of each channel's table.
struct LevelLaneQuantiser {
  const LevelTarget& target;

  // One gather per channel yields both results: the low half goes to `reached`, the high half into
  // the colour. Levels 16, 128 and 255 for blue, green and red combine to 0x00FF8010, leaving the
  // top byte 0.
  template <typename Domain>
  KVO_TARGET_AVX2 __m256i quantise(const ChannelLanes& bytes,
                                   __m256i, const Domain&, uint8_t*,
                                   ChannelLanes& reached) const {
    __m256i colour = _mm256_setzero_si256();
    for (std::size_t c = 0; c < 3; ++c) {
      const __m256i found = _mm256_i32gather_epi32(
          reinterpret_cast<const int*>(target.levels_in_domain[c].data()),
          bytes[c].lanes, 4);
      reached[c].lanes = _mm256_and_si256(found, _mm256_set1_epi32(0xFFFF));
      colour = _mm256_or_si256(
          colour, _mm256_slli_epi32(_mm256_srli_epi32(found, 16),
                                    static_cast<int>(8 * c)));
    }
    return colour;
  }
};

KVO_TARGET_AVX2 void diffuse_level_band_avx2(
    uint32_t* pixels, const PictureSize& size, int32_t first_row,
    const OptionDiffusionPlan& plan, const DiffusionErrors& errors,
    const ExactBandRows& band, const LevelTarget& target, RowEnd row_end) {
  // Both quantisers read the same table, so a pixel's level does not depend on which of them
  // handles it.
  LevelChannelQuantiser quantise{target};
  LevelLaneQuantiser lane_quantise{target};
  diffuse_option_band_avx2(pixels, size, first_row, plan, errors, band,
                           nullptr, lane_quantise, quantise, row_end);
}
#endif

}  // namespace

// The null band makes diffuse_levels_with_options skip the working rows and go row by row.
const LevelDiffusionKernels kLevelDiffusionScalar{diffuse_level_row, nullptr};
#if KVO_HAVE_AVX2_KERNELS
const LevelDiffusionKernels kLevelDiffusionAvx2{diffuse_level_row_avx2,
                                             diffuse_level_band_avx2};
#endif

LevelTarget make_level_target(uint32_t levels, bool linear_light) {
  LevelTarget target{build_level_tables(levels), {}};
  if (linear_light) {
    fill_levels_in_domain<true>(target);
  } else {
    fill_levels_in_domain<false>(target);
  }
  return target;
}

int32_t diffuse_levels_with_options(uint32_t* pixels, int32_t width,
                                    int32_t height, uint32_t levels,
                                    int32_t kernel, uint32_t options,
                                    int32_t strength, int32_t* errors,
                                    int32_t start, TickSource ticks,
                                    const WorkingMemory& memory,
                                    const LevelDiffusionKernels& kernels) {
  DiffusionSettings settings{};
  // Every refusal returns 0 before the error rows are touched or working memory is requested.
  if (!read_diffusion_settings(kernel, options, strength, settings)) return 0;
  const auto picture = check_sliced_picture(pixels, width, height, start);
  if (!picture || errors == nullptr ||
      !diffusion_error_count(width, kernel)) return 0;
  const OptionDiffusionPlan plan = make_option_plan(settings);
  // Without the band's working rows the call goes row by row: the same
  // bytes, and no refusal the export does not document.
  std::optional<ExactBandRows> band;
  if (kernels.band != nullptr && ExactBandRows::suits(plan, picture->size)) {
    band = ExactBandRows::prepare(plan, picture->size, false, memory);
  }
  const DiffusionErrors run_errors(errors, width, plan.error_rows);
  run_errors.begin_call(start);
  // The domain comes from the plan, so the table's values match the errors the kernels carry.
  const LevelTarget target = make_level_target(levels, plan.linear_light);
  return walk_option_kernels(pixels, *picture, ticks, band ? &*band : nullptr,
                             kernels, plan, run_errors, target);
}

}  // namespace kvo
