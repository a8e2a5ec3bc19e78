/*
 * Two callbacks share one counter through the context pointer, so a test can make one chosen
 * allocation fail.
 */
#pragma once

#include <cstddef>

#include "frame/working_memory.h"

namespace kvo::test {

// Working memory from the heap whose `fail_at`-th allocation (from 1, plain
// and zero-filled counted together) fails.
class FailingMemory {
 public:
  explicit FailingMemory(int fail_at) : fail_at_(fail_at) {}

  // The result holds a pointer to this object, which must outlive it and not move.
  WorkingMemory memory() {
    return {&FailingMemory::allocate, this, &FailingMemory::allocate_zeroed};
  }
  int allocations() const { return allocations_; }

 private:
  static void* allocate(void* context, std::size_t bytes) {
    if (static_cast<FailingMemory*>(context)->refuse()) return nullptr;
    return allocate_from_heap(nullptr, bytes);
  }
  static void* allocate_zeroed(void* context, std::size_t bytes) {
    if (static_cast<FailingMemory*>(context)->refuse()) return nullptr;
    return allocate_zeroed_from_heap(nullptr, bytes);
  }
  // Counts refused calls too; with `fail_at_` 2, calls 1 and 3 go to the heap, and 0 refuses none.
  bool refuse() { return ++allocations_ == fail_at_; }

  int fail_at_;
  int allocations_ = 0;
};

}  // namespace kvo::test
