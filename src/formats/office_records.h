// The record layer of PowerPoint 97-2003 streams and of OfficeArt drawings (inside PowerPoint
// and Word files): an 8-byte header (version and instance, type, body length), a container when
// the version is 0xF. Text extraction walks the stream with it, the preview lists children.
#pragma once

#include <cstdint>
#include <optional>

#include "formats/byte_reader.h"

namespace vemra::formats {

inline constexpr std::uint64_t kOfficeRecordHeaderSize = 8;
inline constexpr std::uint16_t kOfficeContainerVersion = 0xF;

struct OfficeRecordHeader {
  std::uint16_t version = 0;  // low 4 bits of the first word
  std::uint16_t instance = 0; // high 12 bits of the first word
  std::uint16_t type = 0;
  std::uint32_t length = 0; // body length as stored
  bool container() const { return version == kOfficeContainerVersion; }
};

// The header at `offset`, when its 8 bytes lie inside the stream.
std::optional<OfficeRecordHeader> read_office_record_header(const ByteReader& stream,
                                                            std::uint64_t offset);

// One child record found by the lister: its header and its body's range in the stream.
struct OfficeRecord {
  OfficeRecordHeader header;
  std::uint64_t body_start = 0;
  std::uint64_t body_end = 0; // clamped to the parent's end
};

// Lists the records that lie one after another in [start, end) of the stream (end clamped to
// the stream): each record whose header fits; a body longer than what is left is cut at the end
// and its record is the last. Calls `visit` with each one; `visit` returns false to stop.
template <class Visit>
void for_each_office_record(const ByteReader& stream, std::uint64_t start, std::uint64_t end,
                            Visit&& visit) {
  std::uint64_t limit = end < stream.size() ? end : stream.size();
  std::uint64_t pos = start;
  while (pos <= limit && limit - pos >= kOfficeRecordHeaderSize) {
    auto header = read_office_record_header(stream, pos);
    if (!header)
      return;
    OfficeRecord record;
    record.header = *header;
    record.body_start = pos + kOfficeRecordHeaderSize;
    std::uint64_t room = limit - record.body_start;
    record.body_end = record.body_start + (header->length < room ? header->length : room);
    if (!visit(record))
      return;
    pos = record.body_end;
  }
}

} // namespace vemra::formats
