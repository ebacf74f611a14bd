// A freed answer's pages stay with the process, so the next answer written on the same thread
// touches no fresh page.
#include "app/freed_memory.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdlib>
#include <thread>

namespace vemra::app {
namespace {

long minor_faults_of_this_thread() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_minflt;
}

// Writes every page of a block of `size` bytes, as writing an answer of that size does.
void write_and_free(std::size_t size) {
  auto* block = static_cast<volatile char*>(std::malloc(size));
  ASSERT_NE(block, nullptr);
  for (std::size_t i = 0; i < size; i += 4096)
    block[i] = 1;
  std::free(const_cast<char*>(block));
}

TEST(FreedMemory, TheNextAnswerReusesTheFreedPages) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's allocator manages its own pages";
#endif
  keep_freed_memory();
  // A thread of its own, as the pool's are; 1 MiB is 256 pages the kernel would fault in again.
  constexpr std::size_t kAnswer = 1 << 20;
  long faults = -1;
  std::thread([&faults] {
    write_and_free(kAnswer);
    const long before = minor_faults_of_this_thread();
    write_and_free(kAnswer);
    faults = minor_faults_of_this_thread() - before;
  }).join();
  EXPECT_LT(faults, 16);
}

} // namespace
} // namespace vemra::app
