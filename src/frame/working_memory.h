#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>
#include <type_traits>

namespace kvo {

// Where a call gets its large working tables and records. The exports pass
// the heap; tests pass a source that refuses a chosen allocation, to show
// that each block's failure is answered with 0 and leaves the caller's
// buffers alone.
// A block from `allocate` comes from ::operator new(bytes, std::nothrow) and
// is released by ::operator delete; a block from `allocate_zeroed` comes from
// std::calloc and is released by std::free. Either is null when the
// allocation fails.
struct WorkingMemory {
  void* (*allocate)(void* context, std::size_t bytes);
  void* context;
  // Zero bytes straight from the system for a large block: only the pages
  // that the call touches cost anything, where a fill would touch them all.
  void* (*allocate_zeroed)(void* context, std::size_t bytes);
};

struct ReleaseWorkingBlock {
  void operator()(void* block) const { ::operator delete(block); }
};

struct ReleaseZeroedBlock {
  void operator()(void* block) const { std::free(block); }
};

// A table of `count` uninitialised entries, released on every path out of
// the call that holds it.
template <typename T>
using WorkingTable = std::unique_ptr<T[], ReleaseWorkingBlock>;

// The same for a table whose entries all start as 0.
template <typename T>
using ZeroedTable = std::unique_ptr<T[], ReleaseZeroedBlock>;

// One record of the call's plan, too large for the stack: every export keeps
// within 16 KiB of it (scripts/check_stack.py), so plans and caches of more
// than a few KiB live here. Released on every path out of the call.
template <typename T>
using WorkingRecord = std::unique_ptr<T, ReleaseWorkingBlock>;

inline void* allocate_from_heap(void*, std::size_t bytes) {
  return ::operator new(bytes, std::nothrow);
}

inline void* allocate_zeroed_from_heap(void*, std::size_t bytes) {
  return std::calloc(bytes, 1);
}

constexpr WorkingMemory heap_working_memory() {
  return {&allocate_from_heap, nullptr, &allocate_zeroed_from_heap};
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

// The same for records of integers (a struct of them), whose lifetime
// likewise starts with the storage.
template <typename T>
WorkingTable<T> allocate_working_records(const WorkingMemory& memory,
                                         std::size_t count) {
  static_assert(std::is_trivially_copyable_v<T> &&
                std::is_trivially_default_constructible_v<T>);
  return WorkingTable<T>(
      static_cast<T*>(memory.allocate(memory.context, count * sizeof(T))));
}

// A value-initialised T (every member 0 but those with initialisers of
// their own), or null when the allocation fails. Records hold no resources,
// so releasing the block is all their end takes.
template <typename T>
WorkingRecord<T> allocate_working_record(const WorkingMemory& memory) {
  static_assert(std::is_trivially_destructible_v<T>);
  static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
  void* block = memory.allocate(memory.context, sizeof(T));
  if (block == nullptr) return nullptr;
  return WorkingRecord<T>(::new (block) T());
}

template <typename T>
ZeroedTable<T> allocate_zeroed_table(const WorkingMemory& memory,
                                     std::size_t count) {
  static_assert(std::is_integral_v<T>);
  return ZeroedTable<T>(static_cast<T*>(
      memory.allocate_zeroed(memory.context, count * sizeof(T))));
}

}  // namespace kvo
