// The forward walk over a whole PowerPoint 97-2003 record stream that text extraction and the
// preview's record scan share: every container is entered (or passed over, as its visitor
// chooses), its end reported once the walk has left it, every atom handed over. An atom that
// runs past the stream's end ends the walk, as does a container passed over that does.
#pragma once

#include <cstdint>
#include <vector>

#include "formats/office_records.h"

namespace vemra::formats {

enum class RecordStep : std::uint8_t {
  Enter, // walk on inside the container
  Skip,  // continue after the container (the walk ends when it runs past the stream)
  Stop,  // end the walk
};

// Containers open at once that the walk keeps ends for (the stack costs 16 bytes each). Deeper
// ones are still entered, but their ends are not reported; a visitor that needs a nesting limit
// stops the walk itself (it is told the depth).
inline constexpr std::size_t kMaxWalkedContainers = 1u << 16;

// `visitor` has:
//   RecordStep container(const OfficeRecord& record, std::size_t open) - `open` containers are
//     open around it; the record's body end is clamped to the stream;
//   void container_end(std::uint16_t type) - the walk has reached the end of a container it
//     entered (containers still open when the stream ends are not reported);
//   bool atom(const OfficeRecord& record) - false ends the walk.
template <class Visitor> void walk_office_stream(const ByteReader& stream, Visitor& visitor) {
  struct Open {
    std::uint64_t end;
    std::uint16_t type;
  };
  std::vector<Open> open;
  const std::uint64_t n = stream.size();
  std::uint64_t pos = 0;
  while (n - pos >= kOfficeRecordHeaderSize) {
    while (!open.empty() && open.back().end <= pos) {
      const std::uint16_t type = open.back().type;
      open.pop_back();
      visitor.container_end(type);
    }
    const auto header = read_office_record_header(stream, pos);
    if (!header)
      return;
    // A u32 length added to an in-stream offset cannot overflow 64 bits.
    const std::uint64_t end = pos + kOfficeRecordHeaderSize + header->length;
    OfficeRecord record;
    record.header = *header;
    record.body_start = pos + kOfficeRecordHeaderSize;
    record.body_end = end < n ? end : n;
    if (header->container()) {
      const RecordStep step = visitor.container(record, open.size());
      if (step == RecordStep::Stop)
        return;
      if (step == RecordStep::Skip) {
        if (end > n)
          return;
        pos = end;
        continue;
      }
      if (open.size() < kMaxWalkedContainers)
        open.push_back({record.body_end, header->type});
      pos = record.body_start;
      continue;
    }
    if (end > n)
      return;
    if (!visitor.atom(record))
      return;
    pos = end;
  }
}

} // namespace vemra::formats
