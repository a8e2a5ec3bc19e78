#pragma once

#include <cstdint>

#include "frame/byte_ladder.h"
#include "frame/kernel_choice.h"
#include "frame/level_table.h"
#include "frame/slice_timer.h"
#include "reduce/posterize_arithmetic.h"

namespace kvo {

// What one call of the posterisation derives from `levels`: the level
// tables of the scalar kernel, and their NearestLevel functions as one
// ladder and, when asked for, as arithmetic for the twins (not exact when
// not asked for).
struct PosterizeTables {
  LevelTables levels;
  PosterizeArithmetic arithmetic;
  ByteLadder nearest;
};

PosterizeTables build_posterize_tables(uint32_t levels, bool with_arithmetic);

// Fitting the arithmetic costs about as much as the scalar kernel spends on
// this many pixels more than the twin (measured with callgrind and
// BM_Posterize), so a call with fewer pixels left does without it.
inline constexpr int64_t kPixelsTheArithmeticPaysFor = 16384;

// Sets every channel of each visible pixel of the run to its nearest level.
void posterize_row_scalar(uint32_t* pixels, int32_t count,
                          const PosterizeTables& tables);
#if KVO_HAVE_AVX2_KERNELS
void posterize_row_avx2(uint32_t* pixels, int32_t count,
                        const PosterizeTables& tables);
#endif
#if KVO_HAVE_NEON_KERNELS
void posterize_row_neon(uint32_t* pixels, int32_t count,
                        const PosterizeTables& tables);
#endif

struct PosterizeKernels {
  void (*row)(uint32_t* pixels, int32_t count, const PosterizeTables& tables);
  bool computes_levels;  // the row uses the arithmetic where it is exact
};

extern const PosterizeKernels kPosterizeScalar;
#if KVO_HAVE_AVX2_KERNELS
extern const PosterizeKernels kPosterizeAvx2;
#endif
#if KVO_HAVE_NEON_KERNELS
extern const PosterizeKernels kPosterizeNeon;
#endif

inline constexpr KernelFamily<PosterizeKernels> kPosterizeFamily{
    &kPosterizeScalar, KVO_AVX2_TWIN(kPosterizeAvx2),
    KVO_NEON_TWIN(kPosterizeNeon)};

// kvoImagePalette with its clock passed in.
int32_t posterize(uint32_t* pixels, int32_t width, int32_t height,
                  uint32_t levels, int32_t start, TickSource ticks);

}  // namespace kvo
