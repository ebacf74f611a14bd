// The hints of fresh_pages.h, through madvise.
#include "base/fresh_pages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace vemra {
namespace {

constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;

// Advises the whole pages of `page` bytes inside [data, data + size).
void advise_whole_pages(const void* data, std::size_t size, std::uintptr_t page, int advice) {
  if (size < kFreshPagesMinBytes || page == 0)
    return;
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t first = (begin + page - 1) / page * page;
  const std::uintptr_t last = (begin + size) / page * page;
  if (last > first)
    ::madvise(reinterpret_cast<void*>(first), last - first, advice);
}

std::uintptr_t small_page() {
  const long size = ::sysconf(_SC_PAGESIZE);
  return size > 0 ? static_cast<std::uintptr_t>(size) : 0;
}

} // namespace

void prefer_huge_pages(const void* data, std::size_t size) {
  advise_whole_pages(data, size, kHugePage, MADV_HUGEPAGE);
}

void populate_pages(const void* data, std::size_t size) {
#ifdef MADV_POPULATE_WRITE
  advise_whole_pages(data, size, small_page(), MADV_POPULATE_WRITE);
#else
  (void)data;
  (void)size;
#endif
}

void prepare_fresh_pages(const void* data, std::size_t size) {
  prefer_huge_pages(data, size);
  populate_pages(data, size);
}

} // namespace vemra
