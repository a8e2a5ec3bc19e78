#pragma once

#include "palette/candidate_cells.h"

#if KVO_HAVE_AVX2_KERNELS

#include <immintrin.h>

#include "frame/cpu_features.h"

namespace kvo {

// The nearest entries' indices of the eight colour keys (0x00RRGGBB) at
// `keys`, one a lane, as CandidateCells::nearest gives them, as far as the
// cells know them already, without a branch: `unsettled` receives the lanes
// (bit i for lane i) whose cube or colour is yet to be looked at, whose
// index is to be asked of settled_nearest_avx2.
// Only for processors with AVX2, as the rest of this header.
KVO_TARGET_AVX2 __m256i gathered_nearest_of_eight_avx2(
    const uint32_t* keys, const CandidateCells& cells, int& unsettled);

// CandidateCells::nearest of one key through the AVX2 list search.
KVO_TARGET_AVX2 uint8_t settled_nearest_avx2(uint32_t key,
                                             CandidateCells& cells);

// The nearest entries' indices of the eight keys, every lane settled.
KVO_TARGET_AVX2 __m256i nearest_of_eight_avx2(const uint32_t* keys,
                                              CandidateCells& cells);

}  // namespace kvo

#endif
