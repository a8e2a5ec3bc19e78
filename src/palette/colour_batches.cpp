/*
 * Answers a batch by running a search fixed at compile time on each key in turn, leaving the
 * scratch words untouched.
 */
#include "palette/colour_batches.h"

namespace kvo {

namespace {

template <NearestPaletteSearch search>
void search_one_by_one(const ActivePalette& palette, const uint32_t* keys,
                       int64_t count, uint8_t* nearest, uint64_t* /*scratch*/) {
  for (int64_t k = 0; k < count; ++k) {
    // Red needs no mask because the key's top byte is 0: 0x00102030 gives 16, 32, 48.
    nearest[k] = search(palette, static_cast<int>(keys[k] >> 16),
                        static_cast<int>((keys[k] >> 8) & 0xFFu),
                        static_cast<int>(keys[k] & 0xFFu));
  }
}

}  // namespace

const ColourBatchKernels kColourBatchScalar = {
    &search_one_by_one<&nearest_palette_index>};


}  // namespace kvo
