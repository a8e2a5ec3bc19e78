/* A host built against an installed kvoDither: it posterises a picture with
 * the documented loop of sliced calls and checks every pixel against its own
 * rounding, so a wrong library, header or link shows as a failure here.
 * Exits 0 when every check holds. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include "kvoDither.h"

enum { kWidth = 509, kHeight = 311 };

/* Three steps per channel give the levels 0, 85, 170 and 255; the nearest
 * of them to v is v / 85 rounded half up, and no v lies halfway. */
static uint32_t nearest_level(uint32_t v) { return (2 * v + 85) / 170 * 85; }

static uint32_t test_pixel(int32_t i) {
    uint32_t alpha = i % 7 == 0 ? 0u : 0xFFu; /* some transparent pixels */
    return alpha << 24 | (uint32_t)(i * 7 % 256) << 16 |
           (uint32_t)(i * 13 % 256) << 8 | (uint32_t)(i % 256);
}

static uint32_t expected_pixel(uint32_t p) {
    if (p >> 24 == 0) return p; /* left alone */
    return (p & 0xFF000000u) | nearest_level(p >> 16 & 0xFF) << 16 |
           nearest_level(p >> 8 & 0xFF) << 8 | nearest_level(p & 0xFF);
}

int main(void) {
    if (kvoDitherVersion() != KVODITHER_VERSION) {
        fprintf(stderr, "consumer: the library is version %d, the header %d\n",
                (int)kvoDitherVersion(), KVODITHER_VERSION);
        return 1;
    }
    const int32_t total = kWidth * kHeight;
    uint32_t *pixels = malloc((size_t)total * sizeof *pixels);
    if (pixels == NULL) return 1;
    for (int32_t i = 0; i < total; ++i) pixels[i] = test_pixel(i);

    int32_t next = 0;
    do {
        next = kvoImagePalette(pixels, kWidth, kHeight, 0x030303u, next);
        if (next == 0) {
            fprintf(stderr, "consumer: the call was refused\n");
            free(pixels);
            return 1;
        }
    } while (next < total);

    int32_t wrong = 0;
    for (int32_t i = 0; i < total; ++i) {
        if (pixels[i] != expected_pixel(test_pixel(i))) ++wrong;
    }
    const int32_t after_end =
        kvoImagePalette(pixels, kWidth, kHeight, 0x030303u, total);
    free(pixels);
    if (next != total || wrong != 0 || after_end != 0) {
        fprintf(stderr,
                "consumer: result %d of %d, %d wrong pixels, %d past the end\n",
                (int)next, (int)total, (int)wrong, (int)after_end);
        return 1;
    }
    printf("consumer: kvoDither %d posterised %d pixels as expected\n",
           (int)kvoDitherVersion(), (int)total);
    return 0;
}
