#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

namespace kvo::test {

// Address space that costs no memory until it is touched, for pictures far
// larger than the machine holds (their untouched pages read as zeros), and
// for guard pages that make any read of them fault.
class MappedBytes {
 public:
  explicit MappedBytes(std::size_t bytes) : size_(bytes) {
    void* at = mmap(nullptr, size_, PROT_READ | PROT_WRITE,
                    MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    base_ = at == MAP_FAILED ? nullptr : static_cast<uint8_t*>(at);
  }
  ~MappedBytes() {
    if (base_ != nullptr) munmap(base_, size_);
  }
  MappedBytes(const MappedBytes&) = delete;
  MappedBytes& operator=(const MappedBytes&) = delete;

  static std::size_t page_size() {
    return static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  }

  bool mapped() const { return base_ != nullptr; }
  uint8_t* data() const { return base_; }

  // Makes whole pages [first_page, first_page + pages) unreadable.
  bool guard(std::size_t first_page, std::size_t pages) {
    return mprotect(base_ + first_page * page_size(), pages * page_size(),
                    PROT_NONE) == 0;
  }

 private:
  std::size_t size_;
  uint8_t* base_;
};

}  // namespace kvo::test
