// Sources of bytes read in pieces. ByteSource reads in order: an inflating ZIP part, or a buffer
// already in memory; the XML pull reader reads through it so that a part of hundreds of MB is
// never held whole. RandomAccessSource reads at positions: an open file whose compound-file
// reader reads only the sectors it needs, so a file of many megabytes is never held whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "base/expected.h"
#include "formats/byte_reader.h"

namespace vemra::formats {

// The source's data is damaged or could not be read; the source ends there.
struct SourceError {};

class ByteSource {
public:
  virtual ~ByteSource() = default;
  // Fills the front of `buffer` and returns how many bytes it wrote; 0 means the end (also for
  // an empty buffer). After an error the source stays failed.
  virtual vemra::expected<std::size_t, SourceError> read(std::span<std::uint8_t> buffer) = 0;
};

// The bytes of a borrowed buffer, in order.
class MemorySource final : public ByteSource {
public:
  explicit MemorySource(Bytes data) : data_(data) {}
  vemra::expected<std::size_t, SourceError> read(std::span<std::uint8_t> buffer) override {
    const std::size_t n = std::min(buffer.size(), data_.size() - at_);
    if (n > 0)
      std::memcpy(buffer.data(), data_.data() + at_, n);
    at_ += n;
    return n;
  }

private:
  Bytes data_;
  std::size_t at_ = 0;
};

// Bytes read at positions, of a size fixed when the source was made: a file opened for reading,
// or a buffer in tests.
class RandomAccessSource {
public:
  virtual ~RandomAccessSource() = default;
  // The size in bytes.
  virtual std::uint64_t size() const = 0;
  // Fills the whole of `buffer` with the bytes at `offset`; an error when they cannot all be read
  // (past the size, or the file shrank or failed under us). May be called from one thread only.
  virtual vemra::expected<void, SourceError> read_at(std::uint64_t offset,
                                                     std::span<std::uint8_t> buffer) const = 0;
};

} // namespace vemra::formats
