// A byte vector whose growth leaves the new bytes unwritten, for room that a read or a copy fills
// whole right after: a plain vector would zero each byte first, and over the megabytes of a
// document's pictures that costs as much as the read itself.
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace vemra {

// std::allocator, except that value-initialisation (what resize does) is default-initialisation.
template <class T> class NoFillAllocator : public std::allocator<T> {
public:
  using std::allocator<T>::allocator;
  template <class U> struct rebind { using other = NoFillAllocator<U>; };

  template <class U> void construct(U* at) noexcept(std::is_nothrow_default_constructible_v<U>) {
    ::new (static_cast<void*>(at)) U;
  }
  template <class U, class... Args> void construct(U* at, Args&&... args) {
    ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
  }
};

// Bytes whose resize does not write them: only the bytes a caller wrote may be read.
using ByteBuffer = std::vector<std::uint8_t, NoFillAllocator<std::uint8_t>>;

} // namespace vemra
