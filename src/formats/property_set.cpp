// Property-set streams: the first section's table and its typed values (see property_set.h).
#include "formats/property_set.h"

#include "base/utf8.h"

namespace vemra::formats {

namespace {
// Reads typed properties out of a stream by following offsets: the stream header leads to the
// section, a table row to its value, the value's type to its decoding. parse_property_set drives
// locate, entry and value_at in that order. Each step returns nothing when its bytes do not fit,
// so damage costs single values or the rest of the table.
constexpr std::uint64_t kMinStreamBytes = 48;     // header (28) + one format id and offset (20)
constexpr std::uint64_t kFirstSectionOffset = 44; // behind the first format identifier
constexpr std::uint64_t kTableStart = 8;          // section size and count come first
constexpr std::uint64_t kEntryBytes = 8;          // identifier, value offset
} // namespace

std::optional<PropertySection> PropertySection::locate(Bytes stream) {
  ByteReader r(stream);
  if (r.size() < kMinStreamBytes)
    return std::nullopt;
  const std::uint64_t s = *r.u32(kFirstSectionOffset);
  if (!r.has(s, kTableStart))
    return std::nullopt;
  return PropertySection(r, s, *r.u32(s + 4));
}

std::optional<PropertyEntry> PropertySection::entry(std::uint32_t i) const {
  // The sum is done in 64 bits, so a large i cannot wrap back into the stream. For a section at
  // 48, row 2 starts at 48 + 8 + 16 = 72.
  const std::uint64_t p = offset_ + kTableStart + kEntryBytes * i;
  if (!stream_.has(p, kEntryBytes))
    return std::nullopt;
  // The stored offset counts from the section. It is not checked here; value_at does that.
  return PropertyEntry{*stream_.u32(p), offset_ + *stream_.u32(p + 4)};
}

std::optional<std::uint32_t> PropertySection::type_at(std::uint64_t v) const {
  return stream_.u32(v);
}

std::optional<PropertyValue> PropertySection::value_at(std::uint64_t v) const {
  auto type = stream_.u32(v);
  if (!type)
    return std::nullopt;
  switch (*type) {
  case kVtI2:
    if (auto x = stream_.i16(v + 4))
      return PropertyValue(std::int32_t{*x});
    return std::nullopt;
  case kVtI4:
    if (auto x = stream_.i32(v + 4))
      return PropertyValue(std::int32_t{*x});
    return std::nullopt;
  case kVtLpstr: {
    auto n = stream_.u32(v + 4);
    if (!n)
      return std::nullopt;
    auto bytes = stream_.bytes(v + 8, *n);
    if (!bytes)
      return std::nullopt;
    return PropertyValue(std::vector<std::uint8_t>(bytes->begin(), bytes->end()));
  }
  case kVtLpwstr: {
    auto n = stream_.u32(v + 4);
    if (!n)
      return std::nullopt;
    // The count is in 16-bit units. Widening before doubling matters: 0x80000000 units would come
    // out as 0 bytes in 32 bits.
    auto bytes = stream_.bytes(v + 8, 2 * static_cast<std::uint64_t>(*n));
    if (!bytes)
      return std::nullopt;
    return PropertyValue(utf16le_to_utf8(*bytes));
  }
  default:
    return std::nullopt;
  }
}

std::vector<Property> parse_property_set(Bytes stream) {
  std::vector<Property> out;
  auto section = PropertySection::locate(stream);
  if (!section)
    return out;
  const std::uint32_t rows = std::min(section->count(), kMaxPropertyEntries);
  for (std::uint32_t i = 0; i < rows; ++i) {
    auto e = section->entry(i);
    // Rows lie at rising offsets, so once one does not fit, no later one can. A bad value, by
    // contrast, drops only its own row.
    if (!e)
      break;
    if (auto value = section->value_at(e->value_offset))
      out.push_back({e->id, std::move(*value)});
  }
  return out;
}

std::optional<std::string> clean_title(std::string text) {
  // Zeros go first, so that white space in front of them is at the end when trimming starts.
  while (!text.empty() && text.back() == '\0')
    text.pop_back();
  const std::string_view kept = trim_white_space(text);
  if (kept.empty())
    return std::nullopt;
  return std::string(kept);
}

} // namespace vemra::formats
