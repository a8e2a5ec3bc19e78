#pragma once

#include "palette/candidate_cells.h"

#if KVO_HAVE_AVX2_KERNELS

#include <immintrin.h>

#include "frame/cpu_features.h"

namespace kvo {

// The nearest entries' indices of the eight colour keys (0x00RRGGBB) at
// `keys`, one a lane, as CandidateCells::nearest gives them: the cube words
// and the answers in their blocks gathered eight at a time, and the cubes
// and colours not looked at yet settled lane by lane.
// Only for processors with AVX2.
KVO_TARGET_AVX2 __m256i nearest_of_eight_avx2(const uint32_t* keys,
                                              CandidateCells& cells);

}  // namespace kvo

#endif
