// Hints about new memory that is about to be filled whole. On this kind of machine a page's first
// touch faults one 4 KB page at a time and each fault costs more than writing the page, so a
// buffer of megabytes filled by a read or a decoder spends most of its time in faults. Both calls
// are hints only: where the system does not take them, the pages fault as they fill.
#pragma once

#include <cstddef>

namespace vemra {

// Room below this size is left to fault page by page. A call costs about what faulting one or two
// pages does (both are slow on virtual machines), and small room is often memory used before.
inline constexpr std::size_t kFreshPagesMinBytes = std::size_t{16} << 10;

// Offers the whole 2 MB pages inside [data, data + size) to the system as huge pages, so that
// they fault once per 2 MB. Call it before the room is first touched.
void prefer_huge_pages(const void* data, std::size_t size);

// Takes the whole pages inside [data, data + size) in one call, writable, instead of one fault
// per page as they fill. Call it before the room is first touched.
void populate_pages(const void* data, std::size_t size);

// Both, for room about to be written whole: huge pages where the system has them, and the rest
// taken at once.
void prepare_fresh_pages(const void* data, std::size_t size);

} // namespace vemra
