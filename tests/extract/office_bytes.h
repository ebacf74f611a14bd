// Little-endian byte building for the tests of the Office readers: Word headers, piece tables,
// PowerPoint and BIFF records are written field by field, so each case shows what it holds.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vemra::testing {

using ByteVector = std::vector<std::uint8_t>;

inline void put8(ByteVector& v, std::size_t at, std::uint8_t x) {
  if (v.size() < at + 1)
    v.resize(at + 1);
  v[at] = x;
}
inline void put16(ByteVector& v, std::size_t at, std::uint16_t x) {
  if (v.size() < at + 2)
    v.resize(at + 2);
  v[at] = x & 0xFF;
  v[at + 1] = x >> 8;
}
inline void put32(ByteVector& v, std::size_t at, std::uint32_t x) {
  if (v.size() < at + 4)
    v.resize(at + 4);
  for (int i = 0; i < 4; ++i)
    v[at + i] = (x >> (8 * i)) & 0xFF;
}
inline void put_bytes(ByteVector& v, std::size_t at, std::string_view bytes) {
  if (v.size() < at + bytes.size())
    v.resize(at + bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i)
    v[at + i] = static_cast<std::uint8_t>(bytes[i]);
}
inline void add16(ByteVector& v, std::uint16_t x) {
  put16(v, v.size(), x);
}
inline void add32(ByteVector& v, std::uint32_t x) {
  put32(v, v.size(), x);
}
inline void add_bytes(ByteVector& v, std::string_view bytes) {
  put_bytes(v, v.size(), bytes);
}
inline void add_bytes(ByteVector& v, const ByteVector& bytes) {
  v.insert(v.end(), bytes.begin(), bytes.end());
}

// UTF-16LE bytes of ASCII or BMP text given as a u16string.
inline std::string utf16le(std::u16string_view text) {
  std::string out;
  for (char16_t c : text) {
    out.push_back(static_cast<char>(c & 0xFF));
    out.push_back(static_cast<char>(c >> 8));
  }
  return out;
}

inline std::span<const std::uint8_t> span_of(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

} // namespace vemra::testing
