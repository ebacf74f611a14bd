// Content hashes: the BLAKE3 digest of a whole file, written as 64 lower-case hexadecimal digits.
// Two files with the same hash are copies of one document (duplicate groups, copy counts).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "base/app_error.h"
#include "base/expected.h"

namespace vemra::index {

// How much of a file is read at a time: one buffer per file, so memory does not grow with size.
inline constexpr std::size_t kHashChunkBytes = 262144;

// The read buffer starts on a page boundary. A block this large is served by the allocator from a
// mapping of its own, 16 bytes past a page, and some processors copy file pages out of the page
// cache into such a buffer at half speed or less.
inline constexpr std::size_t kHashBufferAlignment = 4096;

// One read buffer of kHashChunkBytes, page-aligned.
class HashBuffer {
public:
  HashBuffer();
  std::span<std::uint8_t> bytes() const { return {data_.get(), kHashChunkBytes}; }

private:
  struct Release {
    void operator()(std::uint8_t* p) const;
  };
  std::unique_ptr<std::uint8_t, Release> data_;
};

// The BLAKE3 digest of the file at `path`, or AppError::Io with the path and the reason of the
// failure to open or read it (nothing is retried).
vemra::expected<std::string, AppError> hash_file(const std::string& path);

// The same, reading through the caller's buffer (a HashBuffer's bytes), so that a scan hashing
// thousands of files allocates one buffer rather than one per file.
vemra::expected<std::string, AppError> hash_file(const std::string& path,
                                                 std::span<std::uint8_t> buffer);

} // namespace vemra::index
