/* srand() and rand() as the GNU C library computes them, linked into the
 * WebAssembly module in place of the Emscripten C library's own, so that
 * kvoRandomDither, whose thresholds come from rand(), gives the same bytes in
 * the browser as on Linux. The generator is glibc's default one: an additive
 * feedback generator of 31 words, x[i] = x[i-3] + x[i-31], seeded by a
 * Lehmer generator (16807 modulo 2^31 - 1) and run 310 draws before the
 * first value; each value is the sum's top 31 bits. Like any rand(), it
 * keeps its state between calls; the library itself keeps none. */
#include <stdint.h>
#include <stdlib.h>

enum { kDegree = 31, kSeparation = 3, kWarmUpDraws = 10 * kDegree };

static int32_t state[kDegree];
static int front = kSeparation;
static int rear = 0;
static int seeded = 0;

static int32_t draw(void) {
  const uint32_t sum = (uint32_t)state[front] + (uint32_t)state[rear];
  state[front] = (int32_t)sum;
  front = (front + 1) % kDegree;
  rear = (rear + 1) % kDegree;
  return (int32_t)(sum >> 1);
}

void srand(unsigned seed) {
  int64_t word = seed == 0 ? 1 : seed;
  state[0] = (int32_t)word;
  for (int i = 1; i < kDegree; ++i) {
    const int64_t high = word / 127773;
    const int64_t low = word % 127773;
    word = 16807 * low - 2836 * high;
    if (word < 0) word += 2147483647;
    state[i] = (int32_t)word;
  }
  front = kSeparation;
  rear = 0;
  for (int i = 0; i < kWarmUpDraws; ++i) draw();
  seeded = 1;
}

int rand(void) {
  if (!seeded) srand(1);
  return draw();
}
