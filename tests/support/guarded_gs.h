#pragma once
// A Gs whose GS memory (4 MiB and the spare word) ends exactly where a page
// that may not be read begins, for code that reads GS memory with vector
// gathers, which AddressSanitizer does not see: a gather lane that reads past
// the memory faults in every build. Pages inside the memory can be closed for
// a while too (protectPageOf), to show that a lane reads nothing there.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>

#include "gs/gs.h"

namespace testing_support {

class GuardedGs {
public:
  static constexpr std::size_t kBytes = std::size_t{GsMemory::kWords + GsMemory::kSpareWords} * sizeof(u32);

  GuardedGs() {
    page_ = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const std::size_t inside = (kBytes + page_ - 1) / page_ * page_;
    mapped_ = inside + page_;
    void* base = ::mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) std::abort();
    base_ = static_cast<unsigned char*>(base);
    if (::mprotect(base_ + inside, page_, PROT_NONE) != 0) std::abort();
    storage_ = reinterpret_cast<u32*>(base_ + inside - kBytes);
    gs = std::make_unique<Gs>(std::span<u32>(storage_, GsMemory::kWords + GsMemory::kSpareWords));
  }
  ~GuardedGs() {
    gs.reset();
    ::munmap(base_, mapped_);
  }
  GuardedGs(const GuardedGs&) = delete;
  GuardedGs& operator=(const GuardedGs&) = delete;

  u32* words() { return gs->memory.words(); }

  // Closes (or opens again) the host page that holds GS memory word i.
  void protectPageOf(u32 i, bool closed) {
    if (::mprotect(pageOf(i), page_, closed ? PROT_NONE : PROT_READ | PROT_WRITE) != 0) std::abort();
  }
  bool samePage(u32 a, u32 b) const { return pageOf(a) == pageOf(b); }

  std::unique_ptr<Gs> gs;

private:
  void* pageOf(u32 i) const {
    const auto at = reinterpret_cast<std::uintptr_t>(storage_ + i);
    return reinterpret_cast<void*>(at / page_ * page_);
  }

  std::size_t page_ = 0, mapped_ = 0;
  unsigned char* base_ = nullptr;
  u32* storage_ = nullptr;
};

}  // namespace testing_support
