// Office record headers.
#include "formats/office_records.h"

namespace vemra::formats {

// The body length is returned as stored, not checked against the stream, so callers must clamp or
// reject a body that runs past the end.
std::optional<OfficeRecordHeader> read_office_record_header(const ByteReader& stream,
                                                            std::uint64_t offset) {
  auto first = stream.u16(offset);
  auto type = stream.u16(offset + 2);
  auto length = stream.u32(offset + 4);
  if (!first || !type || !length)
    return std::nullopt;
  OfficeRecordHeader header;
  // A first word of 0x001F splits into version 0xF, a container, and instance 1.
  header.version = static_cast<std::uint16_t>(*first & 0xF);
  header.instance = static_cast<std::uint16_t>(*first >> 4);
  header.type = *type;
  header.length = *length;
  return header;
}

} // namespace vemra::formats
