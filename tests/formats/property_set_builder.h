// Builds property-set streams (one section) for the tests, value by value.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vemra::testing {

// One row of the table together with its encoded value. The value bytes are copied into the stream
// unchanged, so a test can also supply a type for which there is no helper here.
struct RawProperty {
  std::uint32_t id;
  std::vector<std::uint8_t> value; // type word, then the payload
};

inline void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i)
    out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
// Overwrites a field in place. The checked access throws if the field would lie outside the
// stream, so a wrong offset in a test cannot pass unnoticed.
inline void set_u32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i)
    out.at(at + i) = static_cast<std::uint8_t>(v >> (8 * i));
}

// The two value bytes are followed by two zeros to keep the length a multiple of four. The value
// -535 is stored as E9 FD.
inline std::vector<std::uint8_t> vt_i2(std::int16_t v) {
  std::vector<std::uint8_t> out;
  put_u32(out, 2);
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(v) >> 8));
  out.push_back(0), out.push_back(0);
  return out;
}
inline std::vector<std::uint8_t> vt_i4(std::int32_t v) {
  std::vector<std::uint8_t> out;
  put_u32(out, 3);
  put_u32(out, static_cast<std::uint32_t>(v));
  return out;
}
// An 8-bit string: exactly these bytes (include the terminating zero yourself).
inline std::vector<std::uint8_t> vt_lpstr(const std::string& bytes) {
  std::vector<std::uint8_t> out;
  put_u32(out, 30);
  // Counts the bytes before padding: "abc" declares 3 and takes 4+4+3 = 11 bytes, padded to 12.
  put_u32(out, static_cast<std::uint32_t>(bytes.size()));
  out.insert(out.end(), bytes.begin(), bytes.end());
  while (out.size() % 4)
    out.push_back(0);
  return out;
}
inline std::vector<std::uint8_t> vt_lpwstr(const std::u16string& units) {
  std::vector<std::uint8_t> out;
  put_u32(out, 31);
  // Counts 16-bit units, not bytes: "Wide" declares 4 and occupies 8.
  put_u32(out, static_cast<std::uint32_t>(units.size()));
  for (char16_t c : units)
    out.push_back(static_cast<std::uint8_t>(c)), out.push_back(c >> 8);
  while (out.size() % 4)
    out.push_back(0);
  return out;
}

// Section offset of the stream made below.
inline constexpr std::uint32_t kTestSectionOffset = 48;

// Lays out 48 bytes of header, then the section: its size, the row count, the rows of identifier
// and offset, and the values in the same order.
inline std::vector<std::uint8_t> property_set_stream(const std::vector<RawProperty>& props) {
  std::vector<std::uint8_t> out = {0xFE, 0xFF, 0, 0, 6, 2, 1, 0};
  out.resize(24, 0);
  put_u32(out, 1);      // one section
  out.resize(44, 0x11); // format identifier
  put_u32(out, kTestSectionOffset);
  // Equals kTestSectionOffset here: the identifier ends at 44 and the offset field takes four
  // bytes more.
  const std::size_t section = out.size();
  put_u32(out, 0); // size, set below
  put_u32(out, static_cast<std::uint32_t>(props.size()));
  // Offsets count from the start of the section, not of the stream. With two properties the first
  // value lies at 8 + 2 * 8 = 24.
  std::uint32_t value_at = 8 + 8 * static_cast<std::uint32_t>(props.size());
  for (const RawProperty& p : props) {
    put_u32(out, p.id);
    put_u32(out, value_at);
    value_at += static_cast<std::uint32_t>(p.value.size());
  }
  for (const RawProperty& p : props)
    out.insert(out.end(), p.value.begin(), p.value.end());
  // The size covers the whole section including this field, and is known only once the values are
  // in.
  set_u32(out, section, static_cast<std::uint32_t>(out.size() - section));
  return out;
}

} // namespace vemra::testing
