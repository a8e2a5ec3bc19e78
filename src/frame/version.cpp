#include "kvoDither.h"

KVO_API int32_t kvoDitherVersion(void) { return KVODITHER_VERSION; }
