#include "frame/cpu_features.h"

#include <atomic>

#if KVO_HAVE_AVX2_KERNELS
#if defined(_MSC_VER) && !defined(__clang__)
#include <immintrin.h>
#include <intrin.h>
#else
#include <cpuid.h>
#endif
#endif

namespace kvo {

namespace {

#if KVO_HAVE_AVX2_KERNELS

struct CpuidRegisters {
  uint32_t eax, ebx, ecx, edx;
};

CpuidRegisters cpuid(uint32_t leaf, uint32_t subleaf) {
#if defined(_MSC_VER) && !defined(__clang__)
  int registers[4];
  __cpuidex(registers, static_cast<int>(leaf), static_cast<int>(subleaf));
  return {static_cast<uint32_t>(registers[0]),
          static_cast<uint32_t>(registers[1]),
          static_cast<uint32_t>(registers[2]),
          static_cast<uint32_t>(registers[3])};
#else
  CpuidRegisters r{};
  __cpuid_count(leaf, subleaf, r.eax, r.ebx, r.ecx, r.edx);
  return r;
#endif
}

// The state components the operating system saves on a context switch.
uint64_t enabled_register_state() {
#if defined(_MSC_VER) && !defined(__clang__)
  return _xgetbv(0);
#else
  uint32_t low = 0;
  uint32_t high = 0;
  __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  return (static_cast<uint64_t>(high) << 32) | low;
#endif
}

uint32_t detect_cpu_features() {
  constexpr uint32_t kOsxsave = 1u << 27;  // leaf 1, ecx
  constexpr uint32_t kAvx = 1u << 28;      // leaf 1, ecx
  constexpr uint32_t kAvx2 = 1u << 5;      // leaf 7, ebx
  constexpr uint64_t kXmmAndYmmState = 0x6;

  if (cpuid(0, 0).eax < 7) return 0;
  const CpuidRegisters basic = cpuid(1, 0);
  if ((basic.ecx & kOsxsave) == 0 || (basic.ecx & kAvx) == 0) return 0;
  // AVX registers are usable only if the system saves their upper halves.
  if ((enabled_register_state() & kXmmAndYmmState) != kXmmAndYmmState)
    return 0;
  return (cpuid(7, 0).ebx & kAvx2) != 0 ? uint32_t{kCpuAvx2} : 0u;
}

#elif KVO_HAVE_NEON_KERNELS

// Advanced SIMD is a mandatory part of the arm64 architecture.
uint32_t detect_cpu_features() { return kCpuNeon; }

#else

uint32_t detect_cpu_features() { return 0; }

#endif

std::atomic<uint32_t> masked_features{0};

}  // namespace

uint32_t cpu_features() {
  // A function-local constant: initialised once, safely across threads.
  static const uint32_t detected = detect_cpu_features();
  return detected & ~masked_features.load(std::memory_order_relaxed);
}

uint32_t mask_cpu_features(uint32_t mask) {
  return masked_features.exchange(mask, std::memory_order_relaxed);
}

}  // namespace kvo
