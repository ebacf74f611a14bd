// Content hashes: the BLAKE3 digest of a whole file, written as 64 lower-case hexadecimal digits.
// Two files with the same hash are copies of one document (duplicate groups, copy counts).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "base/app_error.h"
#include "base/expected.h"

namespace vemra::index {

// How much of a file is read at a time: one buffer per file, so memory does not grow with size.
inline constexpr std::size_t kHashChunkBytes = 262144;

// The BLAKE3 digest of the file at `path`, or AppError::Io with the path and the reason of the
// failure to open or read it (nothing is retried).
vemra::expected<std::string, AppError> hash_file(const std::string& path);

// The same, reading through the caller's buffer (kHashChunkBytes long), so that a scan hashing
// thousands of files allocates one buffer rather than one per file.
vemra::expected<std::string, AppError> hash_file(const std::string& path,
                                                 std::span<std::uint8_t> buffer);

} // namespace vemra::index
