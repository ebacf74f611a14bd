// OLE property-set streams (the summary-information streams of compound files): the walk of the
// first section's property table and its typed values, shared by text extraction and preview.
// Every offset is compared with the stream's length before it is read.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "formats/byte_reader.h"

namespace vemra::formats {

// Property types read here (VT_* of the property-set format).
inline constexpr std::uint32_t kVtI2 = 2;
inline constexpr std::uint32_t kVtI4 = 3;
inline constexpr std::uint32_t kVtLpstr = 30;
inline constexpr std::uint32_t kVtLpwstr = 31;

// Property identifiers of the summary-information streams.
inline constexpr std::uint32_t kPidCodePage = 1;
inline constexpr std::uint32_t kPidTitle = 2;
inline constexpr std::uint32_t kPidPageCount = 14; // SummaryInformation
inline constexpr std::uint32_t kPidSlideCount = 7; // DocumentSummaryInformation

// A damaged stream may claim millions of properties; no real one has more than a few dozen.
inline constexpr std::uint32_t kMaxPropertyEntries = 1000;

// One property value: Int (VT_I2 sign-extended, VT_I4), Bytes (VT_LPSTR: exactly its byte
// count, the terminating zero included) or Text (VT_LPWSTR decoded from UTF-16LE).
using PropertyValue = std::variant<std::int32_t, std::vector<std::uint8_t>, std::string>;

// One entry of a property set.
struct Property {
  std::uint32_t id = 0;
  PropertyValue value;
  bool operator==(const Property&) const = default;
};

// One row of the first section's property table: the identifier and where its value starts.
struct PropertyEntry {
  std::uint32_t id = 0;
  std::uint64_t value_offset = 0; // from the start of the stream
};

// The first section of a property-set stream, located but not yet read.
class PropertySection {
public:
  // The section, or nothing when the stream is shorter than 48 bytes or the section's header
  // (offset at byte 44, then size and count) does not fit.
  static std::optional<PropertySection> locate(Bytes stream);
  // The property count the section claims (unbounded: callers cap it).
  std::uint32_t count() const { return count_; }
  // Table row i, or nothing when the row lies past the stream's end.
  std::optional<PropertyEntry> entry(std::uint32_t i) const;
  // The 32-bit type at the start of a value, or nothing when it does not fit.
  std::optional<std::uint32_t> type_at(std::uint64_t value_offset) const;
  // The value at value_offset when its type is one of the four above and it fits in the stream.
  std::optional<PropertyValue> value_at(std::uint64_t value_offset) const;

private:
  PropertySection(ByteReader stream, std::uint64_t offset, std::uint32_t count)
      : stream_(stream), offset_(offset), count_(count) {}
  ByteReader stream_;
  std::uint64_t offset_;
  std::uint32_t count_;
};

// Every readable property of the first section in table order, at most kMaxPropertyEntries
// rows looked at; properties whose value does not fit or has another type are left out.
std::vector<Property> parse_property_set(Bytes stream);

// Removes trailing U+0000 characters, then white space at both ends; nothing when empty.
std::optional<std::string> clean_title(std::string text);

} // namespace vemra::formats
