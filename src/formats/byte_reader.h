// The checked little-endian byte reader: every binary parser of the project reads file data
// through it. Every offset and length is checked against the data in 64-bit arithmetic before a
// byte is touched, so a hostile offset can only produce "absent", never an out-of-bounds read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>

namespace vemra::formats {

using Bytes = std::span<const std::uint8_t>;

// a + b, or nothing when the sum does not fit in 64 bits.
constexpr std::optional<std::uint64_t> checked_add(std::uint64_t a, std::uint64_t b) {
  if (b > UINT64_MAX - a)
    return std::nullopt;
  return a + b;
}

// a * b, or nothing when the product does not fit in 64 bits.
constexpr std::optional<std::uint64_t> checked_mul(std::uint64_t a, std::uint64_t b) {
  if (a != 0 && b > UINT64_MAX / a)
    return std::nullopt;
  return a * b;
}

// Views a string's bytes as unsigned bytes (no copy).
inline Bytes as_bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Random access to little-endian numbers and byte ranges of a borrowed buffer.
class ByteReader {
public:
  constexpr ByteReader() = default;
  constexpr explicit ByteReader(Bytes data) : data_(data) {}

  // The whole buffer.
  constexpr Bytes data() const { return data_; }
  // The buffer's length in bytes.
  constexpr std::uint64_t size() const { return data_.size(); }
  // True when [offset, offset + length) lies inside the buffer (no overflow possible).
  constexpr bool has(std::uint64_t offset, std::uint64_t length) const {
    return offset <= size() && length <= size() - offset;
  }

  // The bytes [offset, offset + length), or nothing when they are not all inside.
  constexpr std::optional<Bytes> bytes(std::uint64_t offset, std::uint64_t length) const {
    if (!has(offset, length))
      return std::nullopt;
    return data_.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(length));
  }
  // The bytes from offset to the end, or nothing when offset is past the end.
  constexpr std::optional<Bytes> tail(std::uint64_t offset) const {
    if (offset > size())
      return std::nullopt;
    return data_.subspan(static_cast<std::size_t>(offset));
  }

  // Unsigned little-endian numbers at offset, or nothing when they do not fit.
  constexpr std::optional<std::uint8_t> u8(std::uint64_t offset) const {
    if (!has(offset, 1))
      return std::nullopt;
    return data_[static_cast<std::size_t>(offset)];
  }
  constexpr std::optional<std::uint16_t> u16(std::uint64_t offset) const {
    return number<std::uint16_t, 2>(offset);
  }
  constexpr std::optional<std::uint32_t> u32(std::uint64_t offset) const {
    return number<std::uint32_t, 4>(offset);
  }
  constexpr std::optional<std::uint64_t> u64(std::uint64_t offset) const {
    return number<std::uint64_t, 8>(offset);
  }
  // Signed (two's complement) little-endian numbers at offset.
  constexpr std::optional<std::int16_t> i16(std::uint64_t offset) const {
    auto v = u16(offset);
    if (!v)
      return std::nullopt;
    return static_cast<std::int16_t>(*v);
  }
  constexpr std::optional<std::int32_t> i32(std::uint64_t offset) const {
    auto v = u32(offset);
    if (!v)
      return std::nullopt;
    return static_cast<std::int32_t>(*v);
  }

private:
  template <class T, int N> constexpr std::optional<T> number(std::uint64_t offset) const {
    if (!has(offset, N))
      return std::nullopt;
    T v = 0;
    for (int i = N - 1; i >= 0; --i) {
      v = static_cast<T>((v << 8) | data_[static_cast<std::size_t>(offset) + i]);
    }
    return v;
  }

  Bytes data_;
};

// Sequential reading from a position that only moves forward on success. A failed read leaves
// the position where it was, so a caller can test and fall back.
class ByteCursor {
public:
  constexpr ByteCursor() = default;
  constexpr explicit ByteCursor(Bytes data, std::uint64_t position = 0)
      : reader_(data), position_(position) {}

  // Where the next read starts.
  constexpr std::uint64_t position() const { return position_; }
  // Bytes left from the position to the end (0 when the position is past the end).
  constexpr std::uint64_t remaining() const {
    return position_ <= reader_.size() ? reader_.size() - position_ : 0;
  }
  // True when no byte is left.
  constexpr bool at_end() const { return remaining() == 0; }
  // The underlying random-access reader.
  constexpr const ByteReader& reader() const { return reader_; }

  // Moves to an absolute position; false (and no move) when it lies past the end.
  constexpr bool seek(std::uint64_t position) {
    if (position > reader_.size())
      return false;
    position_ = position;
    return true;
  }
  // Moves forward by n bytes; false (and no move) when fewer are left.
  constexpr bool skip(std::uint64_t n) {
    if (n > remaining())
      return false;
    position_ += n;
    return true;
  }

  // The next n bytes, or nothing when fewer are left.
  constexpr std::optional<Bytes> bytes(std::uint64_t n) {
    return take(reader_.bytes(position_, n), n);
  }
  constexpr std::optional<std::uint8_t> u8() { return take(reader_.u8(position_), 1); }
  constexpr std::optional<std::uint16_t> u16() { return take(reader_.u16(position_), 2); }
  constexpr std::optional<std::uint32_t> u32() { return take(reader_.u32(position_), 4); }
  constexpr std::optional<std::uint64_t> u64() { return take(reader_.u64(position_), 8); }
  constexpr std::optional<std::int16_t> i16() { return take(reader_.i16(position_), 2); }
  constexpr std::optional<std::int32_t> i32() { return take(reader_.i32(position_), 4); }

private:
  template <class T> constexpr std::optional<T> take(std::optional<T> v, std::uint64_t n) {
    if (v)
      position_ += n;
    return v;
  }

  ByteReader reader_;
  std::uint64_t position_ = 0;
};

} // namespace vemra::formats
