#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>

namespace kvo {

// Where a call gets its large working tables. The exports pass the heap;
// tests pass a source that refuses a chosen allocation, to show that each
// table's failure is answered with 0 and leaves the caller's buffers alone.
// A block comes from ::operator new(bytes, std::nothrow), or is null when
// the allocation fails; it is released by ::operator delete.
struct WorkingMemory {
  void* (*allocate)(void* context, std::size_t bytes);
  void* context;
};

struct ReleaseWorkingBlock {
  void operator()(void* block) const { ::operator delete(block); }
};

// A table of `count` uninitialised entries, released on every path out of
// the call that holds it.
template <typename T>
using WorkingTable = std::unique_ptr<T[], ReleaseWorkingBlock>;

inline void* allocate_from_heap(void*, std::size_t bytes) {
  return ::operator new(bytes, std::nothrow);
}

constexpr WorkingMemory heap_working_memory() {
  return {&allocate_from_heap, nullptr};
}

// Null when the allocation fails. The entries are integers, whose lifetime
// starts with the storage, so the block needs no construction.
template <typename T>
WorkingTable<T> allocate_working_table(const WorkingMemory& memory,
                                       std::size_t count) {
  static_assert(std::is_integral_v<T>);
  return WorkingTable<T>(
      static_cast<T*>(memory.allocate(memory.context, count * sizeof(T))));
}

}  // namespace kvo
