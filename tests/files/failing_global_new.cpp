/*
 * Replaces the global operators new and delete with ones built on the C heap, where one chosen
 * allocation can be made to fail. Each form of new goes through allocate, which asks fails_now
 * before it touches the heap. Arming resets the shared count and disarming hands it back; the
 * counters have no lock.
 */
#include "files/failing_global_new.h"

#include <cstddef>
#include <cstdlib>
#include <new>

#if defined(_WIN32)
#include <malloc.h>
#endif

namespace kvo::test {

namespace {

// One thread allocates while the count is armed: the test's own.
bool armed = false;
int failing_allocation = 0;
int allocations = 0;

// True when this allocation is the one to fail.
bool fails_now() {
  if (!armed) return false;
  // Raised before the comparison, so the first allocation is number 1 and a target of 0 is never
  // met. With a target of 3, the third fails and the fourth succeeds again.
  ++allocations;
  return allocations == failing_allocation;
}

// Returns null on failure and leaves it to the caller to throw or not. Outside Windows, 100 bytes
// at alignment 64 are rounded up to (100 + 63) / 64 * 64 = 128.
void* allocate(std::size_t bytes, std::size_t alignment) {
  if (fails_now()) return nullptr;
  // malloc may return null for zero bytes, which would look like a failure here; operator new owes
  // a real block even then.
  if (bytes == 0) bytes = 1;
  if (alignment <= alignof(std::max_align_t)) return std::malloc(bytes);
#if defined(_WIN32)
  return _aligned_malloc(bytes, alignment);
#else
  // aligned_alloc wants a size that is a multiple of the alignment.
  return std::aligned_alloc(alignment,
                            (bytes + alignment - 1) / alignment * alignment);
#endif
}

// Windows keeps over-aligned blocks apart: they go back through their own
// function.
void release_aligned(void* block) {
#if defined(_WIN32)
  _aligned_free(block);
#else
  std::free(block);
#endif
}

// Null becomes std::bad_alloc at once, with no call to a new-handler, whether the failure was
// chosen or came from the heap.
void* allocate_or_throw(std::size_t bytes, std::size_t alignment) {
  void* block = allocate(bytes, alignment);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

// The largest alignment that allocate serves with malloc, so the plain forms of new return blocks
// that free accepts.
constexpr std::size_t kPlain = alignof(std::max_align_t);

}  // namespace

void arm_allocation_failure(int fail_at) {
  allocations = 0;
  failing_allocation = fail_at;
  armed = true;
}

// The count includes the allocation that was made to fail, and it stays until the next arming.
int disarm_allocation_failure() {
  armed = false;
  return allocations;
}

}  // namespace kvo::test

using kvo::test::allocate;
using kvo::test::allocate_or_throw;
using kvo::test::kPlain;
using kvo::test::release_aligned;

void* operator new(std::size_t bytes) {
  return allocate_or_throw(bytes, kPlain);
}
void* operator new[](std::size_t bytes) {
  return allocate_or_throw(bytes, kPlain);
}
// Calls allocate directly, since an exception leaving a noexcept function would end the program.
void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept {
  return allocate(bytes, kPlain);
}
void* operator new[](std::size_t bytes, const std::nothrow_t&) noexcept {
  return allocate(bytes, kPlain);
}
void* operator new(std::size_t bytes, std::align_val_t alignment) {
  return allocate_or_throw(bytes, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t bytes, std::align_val_t alignment) {
  return allocate_or_throw(bytes, static_cast<std::size_t>(alignment));
}
void* operator new(std::size_t bytes, std::align_val_t alignment,
                   const std::nothrow_t&) noexcept {
  return allocate(bytes, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t bytes, std::align_val_t alignment,
                     const std::nothrow_t&) noexcept {
  return allocate(bytes, static_cast<std::size_t>(alignment));
}

void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
// The size is ignored because free needs only the pointer, and free accepts null.
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept {
  std::free(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
  std::free(block);
}
void operator delete(void* block, std::align_val_t) noexcept {
  release_aligned(block);
}
void operator delete[](void* block, std::align_val_t) noexcept {
  release_aligned(block);
}
void operator delete(void* block, std::size_t, std::align_val_t) noexcept {
  release_aligned(block);
}
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept {
  release_aligned(block);
}
void operator delete(void* block, std::align_val_t,
                     const std::nothrow_t&) noexcept {
  release_aligned(block);
}
void operator delete[](void* block, std::align_val_t,
                       const std::nothrow_t&) noexcept {
  release_aligned(block);
}
