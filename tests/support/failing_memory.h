#pragma once

#include <cstddef>

#include "frame/working_memory.h"

namespace kvo::test {

// Working memory from the heap whose `fail_at`-th allocation (from 1) fails.
class FailingMemory {
 public:
  explicit FailingMemory(int fail_at) : fail_at_(fail_at) {}

  WorkingMemory memory() { return {&FailingMemory::allocate, this}; }
  int allocations() const { return allocations_; }

 private:
  static void* allocate(void* context, std::size_t bytes) {
    auto* self = static_cast<FailingMemory*>(context);
    if (++self->allocations_ == self->fail_at_) return nullptr;
    return allocate_from_heap(nullptr, bytes);
  }

  int fail_at_;
  int allocations_ = 0;
};

}  // namespace kvo::test
