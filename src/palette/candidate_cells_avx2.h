#pragma once

#include "palette/candidate_cells.h"

#if KVO_HAVE_AVX2_KERNELS

#include "frame/cpu_features.h"

namespace kvo {

// The nearest entries' indices of `count` colour keys (0x00RRGGBB) into
// `answers`, as CandidateCells::nearest gives them, eight keys a vector:
// the one loop that the palette mapping and the threshold dithers resolve
// their pixels through.
// Only for processors with AVX2.
KVO_TARGET_AVX2 void nearest_of_keys_avx2(const uint32_t* keys,
                                          uint8_t* answers, int32_t count,
                                          CandidateCells& cells);

}  // namespace kvo

#endif
