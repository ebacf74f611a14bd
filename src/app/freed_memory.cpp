#include "app/freed_memory.h"

#include <malloc.h>

namespace vemra::app {

namespace {

constexpr int kMmapThreshold = 8 << 20;
constexpr int kTrimThreshold = 64 << 20;

} // namespace

void keep_freed_memory() {
  // Setting either value also ends glibc's own adjusting of both, which is what let a freed
  // answer's pages go back to the kernel.
  mallopt(M_MMAP_THRESHOLD, kMmapThreshold);
  mallopt(M_TRIM_THRESHOLD, kTrimThreshold);
}

} // namespace vemra::app
