#pragma once

#include <cstdint>

#include "frame/cpu_features.h"
#include "frame/kernel_choice.h"
#include "palette/nearest_palette.h"

namespace kvo {

// The most colours one search takes: a position among them fits 16 bits.
inline constexpr int64_t kMostBatchedColours = int64_t{1} << 16;

// The words a batch search may use to search `count` colours.
inline constexpr int64_t colour_batch_scratch_words(int64_t count) {
  // Each colour's three channels (and those of one batch past the end) and
  // its position in the caller's order, in 16 bits; 16 lanes of each
  // entry's three channels.
  return ((count + 16) * 6 + count * 2 + 7) / 8 + 256 * 3 * 16 / 4;
}

// Writes nearest[k], the index nearest_palette_index gives to the colour
// keys[k] (0x00RRGGBB), for each of `count` colours (at most
// kMostBatchedColours), using colour_batch_scratch_words(count) words of
// `scratch`.
using ColourBatchSearch = void (*)(const ActivePalette& palette,
                                   const uint32_t* keys, int64_t count,
                                   uint8_t* nearest, uint64_t* scratch);

struct ColourBatchKernels {
  ColourBatchSearch search;
};

// The reference, colour by colour through nearest_palette_index.
extern const ColourBatchKernels kColourBatchScalar;

#if KVO_HAVE_AVX2_KERNELS
// The colours are put in an order that keeps close colours together and
// taken 16 at a time, one to a vector lane: the entries that may lie nearest
// to some colour of a batch are listed once for the batch, and each listed
// entry is weighed against all 16 colours at once. Only for processors with
// AVX2.
//
// Why a batch's answer is the one-by-one search's: the entries are weighed
// in shells around the batch's box. The first holds every entry within a
// guess of the box; when each colour finds there an entry no farther than
// the guess, its nearest entries lie within the guess of the colour, so of
// the box, and were all weighed. Otherwise the greatest of the colours'
// least distances (or, when some colour found none below saturation, of
// their least distances to the seed group, the group nearest to the box)
// bounds every colour's nearest distance, and a second shell holds the
// entries out to that bound. A colour whose least distance over the shells
// is met by one entry alone takes that entry. When two or more meet it, the
// tie rule decides, and the colour is searched again by
// nearest_palette_index_avx2; so is one whose least distance saturates.
// (The last few colours searched so are remembered: a picture drawn in the
// colours of a palette that holds some twice ties at every pixel of those
// colours.) The guess follows the batch before: close colours come in close
// batches.
void nearest_in_batches_avx2(const ActivePalette& palette, const uint32_t* keys,
                             int64_t count, uint8_t* nearest,
                             uint64_t* scratch);
extern const ColourBatchKernels kColourBatchAvx2;
#endif

inline constexpr KernelFamily<ColourBatchKernels> kColourBatchFamily{
    &kColourBatchScalar, KVO_AVX2_TWIN(kColourBatchAvx2), nullptr};

}  // namespace kvo
