#pragma once

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <cstddef>
#include <cstdint>

namespace kvo::test {

// Address space that costs no memory until it is touched, for pictures far
// larger than the machine holds (their untouched pages read as zeros), and
// for guard pages that make any read of them fault. Windows commits the
// pages, which charges the commit limit but no memory until they are touched.
class MappedBytes {
 public:
#if defined(_WIN32)
  explicit MappedBytes(std::size_t bytes)
      : size_(bytes),
        base_(static_cast<uint8_t*>(VirtualAlloc(
            nullptr, size_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE))) {}
  ~MappedBytes() {
    if (base_ != nullptr) VirtualFree(base_, 0, MEM_RELEASE);
  }
#else
  explicit MappedBytes(std::size_t bytes) : size_(bytes) {
    void* at = mmap(nullptr, size_, PROT_READ | PROT_WRITE,
                    MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    base_ = at == MAP_FAILED ? nullptr : static_cast<uint8_t*>(at);
  }
  ~MappedBytes() {
    if (base_ != nullptr) munmap(base_, size_);
  }
#endif
  MappedBytes(const MappedBytes&) = delete;
  MappedBytes& operator=(const MappedBytes&) = delete;

  static std::size_t page_size() {
#if defined(_WIN32)
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    return system.dwPageSize;
#else
    return static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
#endif
  }

  bool mapped() const { return base_ != nullptr; }
  uint8_t* data() const { return base_; }

  // Makes whole pages [first_page, first_page + pages) unreadable.
  bool guard(std::size_t first_page, std::size_t pages) {
#if defined(_WIN32)
    DWORD previous = 0;
    return VirtualProtect(base_ + first_page * page_size(), pages * page_size(),
                          PAGE_NOACCESS, &previous) != 0;
#else
    return mprotect(base_ + first_page * page_size(), pages * page_size(),
                    PROT_NONE) == 0;
#endif
  }

 private:
  std::size_t size_;
  uint8_t* base_;
};

}  // namespace kvo::test
