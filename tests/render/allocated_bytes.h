// The bytes the allocator hands this thread while an AllocatedBytes lives, seen through the
// sanitizer's allocation hook (the unit suites run under it). Where there is no sanitizer,
// `available()` is false and a test that counts skips.
#pragma once

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*,
                                                                  std::size_t),
                                                         void (*)(const volatile void*));
#endif

namespace vemra::test {

class AllocatedBytes {
public:
  AllocatedBytes() { counter() = &bytes_; }
  ~AllocatedBytes() { counter() = nullptr; }
  AllocatedBytes(const AllocatedBytes&) = delete;
  AllocatedBytes& operator=(const AllocatedBytes&) = delete;
  std::size_t bytes() const { return bytes_; }

  static bool available() {
#if defined(__SANITIZE_ADDRESS__)
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(
                                      [](const volatile void*, std::size_t size) {
                                        if (std::size_t* bytes = counter())
                                          *bytes += size;
                                      },
                                      [](const volatile void*) {}) != 0;
    return installed;
#else
    return false;
#endif
  }

private:
  static std::size_t*& counter() {
    thread_local std::size_t* bytes = nullptr;
    return bytes;
  }
  std::size_t bytes_ = 0;
};

} // namespace vemra::test
