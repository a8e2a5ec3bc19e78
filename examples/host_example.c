/* The smallest host of kvoDither: it makes a picture, posterises it with a
 * sliced call run to completion in the documented loop, printing how far it
 * has got, and writes the result as a binary PPM file.
 *
 *     kvo_host_example OUT.ppm [WIDTH HEIGHT]
 */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include "kvoDither.h"

/* A diagonal colour gradient, opaque throughout. */
static void fill_gradient(uint32_t *pixels, int32_t width, int32_t height) {
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            /* Dividing by width - 1 lets the last column reach exactly 255, and a width of 1
               divides by 1 instead of 0. At width 640, x = 320 gives 81600 / 639 = 127. */
            uint32_t red = (uint32_t)(255 * x / (width > 1 ? width - 1 : 1));
            uint32_t green = (uint32_t)(255 * y / (height > 1 ? height - 1 : 1));
            uint32_t blue = (red + green) / 2;
            pixels[y * width + x] = 0xFF000000u | red << 16 | green << 8 | blue;
        }
    }
}

static int write_ppm(const char *path, const uint32_t *pixels, int32_t width,
                     int32_t height) {
    FILE *file = fopen(path, "wb");
    if (file == NULL) return 0;
    int ok = fprintf(file, "P6\n%d %d\n255\n", (int)width, (int)height) > 0;
    /* `ok` in the condition stops the loop at the first failed write, or before it if the header
       failed. */
    for (int32_t i = 0; ok && i < width * height; ++i) {
        unsigned char rgb[3] = {(unsigned char)(pixels[i] >> 16),
                                (unsigned char)(pixels[i] >> 8),
                                (unsigned char)pixels[i]};
        ok = fwrite(rgb, 1, 3, file) == 3;
    }
    /* fclose stands first so that the file is closed even after a failed write; its own result
       counts because buffered bytes may only reach the disk here. */
    return fclose(file) == 0 && ok;
}

int main(int argc, char **argv) {
    if (argc != 2 && argc != 4) {
        fprintf(stderr, "usage: %s OUT.ppm [WIDTH HEIGHT]\n", argv[0]);
        return 2;
    }
    int32_t width = argc == 4 ? (int32_t)atoi(argv[2]) : 640;
    int32_t height = argc == 4 ? (int32_t)atoi(argv[3]) : 480;
    /* atoi gives 0 for text that is no number, which is refused here. The upper limit keeps width
       * height at 268,435,456 or less, within int32_t. */
    if (width < 1 || height < 1 || width > 16384 || height > 16384) {
        fprintf(stderr, "%s: sizes must lie between 1 and 16384\n", argv[0]);
        return 2;
    }
    uint32_t *pixels = malloc((size_t)width * (size_t)height * sizeof *pixels);
    if (pixels == NULL) {
        fprintf(stderr, "%s: out of memory\n", argv[0]);
        return 1;
    }
    fill_gradient(pixels, width, height);

    printf("kvoDither %d: posterising %dx%d to 4 levels per channel\n",
           (int)kvoDitherVersion(), (int)width, (int)height);
    const uint32_t levels = 0x030303u; /* 3 steps: 0, 85, 170, 255 */
    const int32_t total = width * height;
    int32_t next = 0;
    do {
        next = kvoImagePalette(pixels, width, height, levels, next);
        /* This test must come before the loop condition: 0 is also less than `total`, so a refused
           call would otherwise be repeated from the start for ever. */
        if (next == 0) {
            fprintf(stderr, "%s: the library refused the picture\n", argv[0]);
            free(pixels);
            return 1;
        }
        /* 100.0 makes the product a double; as int32_t it would overflow on the largest pictures. */
        printf("%3d%%\n", (int)(100.0 * next / total));
    } while (next < total);

    int written = write_ppm(argv[1], pixels, width, height);
    /* Freed before the result is tested, so both ways out release it. */
    free(pixels);
    if (!written) {
        fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
        return 1;
    }
    printf("wrote %s\n", argv[1]);
    return 0;
}
