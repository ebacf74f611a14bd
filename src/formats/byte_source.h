// A source of bytes read in pieces: an inflating ZIP part, or a buffer already in memory. The XML
// pull reader reads through it so that a part of hundreds of MB is never held whole.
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

} // namespace vemra::formats
