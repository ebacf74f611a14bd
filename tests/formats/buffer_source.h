// A compound file's bytes read at positions from a buffer, as the preview reads an open file: for
// tests that the reader gives the same through a source as from memory, and fuzz bodies that
// check it. It can also stand for a file cut short after it was opened, and it counts what was
// read.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "formats/byte_source.h"

namespace vemra::testing {

class BufferSource final : public formats::RandomAccessSource {
public:
  explicit BufferSource(std::span<const std::uint8_t> bytes)
      : bytes_(bytes), readable_(bytes.size()) {}

  // From now on a read that reaches past the first `readable` bytes fails, as the read of a file
  // that shrank after it was opened does; the size stays the one it had.
  void cut(std::uint64_t readable) { readable_ = std::min<std::uint64_t>(readable, bytes_.size()); }

  std::uint64_t size() const override { return bytes_.size(); }
  vemra::expected<void, formats::SourceError>
  read_at(std::uint64_t offset, std::span<std::uint8_t> buffer) const override {
    if (offset > readable_ || buffer.size() > readable_ - offset)
      return vemra::unexpected(formats::SourceError{});
    if (!buffer.empty())
      std::memcpy(buffer.data(), bytes_.data() + offset, buffer.size());
    bytes_read_ += buffer.size();
    return {};
  }
  std::uint64_t bytes_read() const { return bytes_read_; }

private:
  std::span<const std::uint8_t> bytes_;
  std::uint64_t readable_;
  mutable std::uint64_t bytes_read_ = 0;
};

} // namespace vemra::testing
