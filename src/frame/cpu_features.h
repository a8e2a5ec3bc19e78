#pragma once

#include <cstdint>

// Row kernels come in a scalar reference and, where the processor offers
// more, a faster twin with the same results to the bit. The AVX2 twins are
// compiled function by function for their instruction set (KVO_TARGET_AVX2),
// never by file flags, so that no inline function shared with the scalar code
// is ever emitted with instructions an older processor lacks, and the library
// loads and runs on any x86-64. NEON is part of every arm64 processor, so its
// twins need no such attribute. A build with KVO_NO_SIMD defined (the CMake
// option KVO_SIMD=OFF) compiles no twin at all.
#if (defined(__x86_64__) || defined(_M_X64)) && !defined(KVO_NO_SIMD)
#define KVO_HAVE_AVX2_KERNELS 1
#if defined(_MSC_VER) && !defined(__clang__)
#define KVO_TARGET_AVX2
#else
#define KVO_TARGET_AVX2 __attribute__((target("avx2")))
#endif
#else
#define KVO_HAVE_AVX2_KERNELS 0
#endif

#if (defined(__aarch64__) || defined(_M_ARM64)) && !defined(KVO_NO_SIMD)
#define KVO_HAVE_NEON_KERNELS 1
#else
#define KVO_HAVE_NEON_KERNELS 0
#endif

namespace kvo {

// Instruction sets a kernel table may choose from, as bits.
enum CpuFeature : uint32_t {
  kCpuAvx2 = 1u << 0,
  kCpuNeon = 1u << 1,
};

// The features this processor and its operating system offer, detected on
// first use (cpuid, and xgetbv for the saved AVX state) and kept for the
// life of the process, less any the test override has masked.
uint32_t cpu_features();

inline bool cpu_has(CpuFeature feature) {
  return (cpu_features() & feature) != 0;
}

// Test-only: hides `mask` from cpu_features() from now on, so that every
// kernel table picks its scalar reference, and returns the mask it replaces.
// The shared object does not export it; only programs that link the core
// can reach it.
uint32_t mask_cpu_features(uint32_t mask);

// Test-only: masks `mask` for its lifetime and restores the mask it found on
// every way out of the scope, a failed assertion's early return included.
class ScopedCpuFeatureMask {
 public:
  explicit ScopedCpuFeatureMask(uint32_t mask)
      : earlier_(mask_cpu_features(mask)) {}
  ~ScopedCpuFeatureMask() { mask_cpu_features(earlier_); }
  ScopedCpuFeatureMask(const ScopedCpuFeatureMask&) = delete;
  ScopedCpuFeatureMask& operator=(const ScopedCpuFeatureMask&) = delete;

 private:
  uint32_t earlier_;
};

}  // namespace kvo
