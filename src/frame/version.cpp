/*
 * Reports the KVODITHER_VERSION value that the library itself was compiled with.
 */
#include "kvoDither.h"

KVO_API int32_t kvoDitherVersion(void) noexcept { return KVODITHER_VERSION; }
