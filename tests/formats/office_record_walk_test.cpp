// The shared forward walk over PowerPoint 97-2003 record streams: containers entered or passed
// over, their ends reported once left, atoms handed over, an overrunning atom ending the walk.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/office_record_walk.h"

namespace vemra::formats {
namespace {

using Bytes8 = std::vector<std::uint8_t>;

// Builds one record with an 8-byte little-endian header in front of `body`. A version of 0xF makes
// it a container, and 0 makes it an atom. `declared` replaces the true body size in the length
// field, so a header can claim bytes that do not follow: record(0, 2, {1}, 50) is 9 bytes long but
// declares 50.
Bytes8 record(std::uint16_t version, std::uint16_t type, const Bytes8& body,
              std::optional<std::uint32_t> declared = std::nullopt) {
  const std::uint32_t length = declared.value_or(static_cast<std::uint32_t>(body.size()));
  Bytes8 out{static_cast<std::uint8_t>(version),      0,
             static_cast<std::uint8_t>(type),         static_cast<std::uint8_t>(type >> 8),
             static_cast<std::uint8_t>(length),       static_cast<std::uint8_t>(length >> 8),
             static_cast<std::uint8_t>(length >> 16), static_cast<std::uint8_t>(length >> 24)};
  out.insert(out.end(), body.begin(), body.end());
  return out;
}
Bytes8 cat(std::initializer_list<Bytes8> parts) {
  Bytes8 out;
  for (const auto& p : parts)
    out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Writes what the walk reports as a line of events.
struct Trace {
  // Zero matches no record in the cases, whose types start at 1, so a default leaves nothing
  // skipped or stopped.
  std::uint16_t skip_type = 0;
  std::uint16_t stop_type = 0;
  std::string events;
  // `open` is printed as the number of entered containers around this one: an outer container
  // gives "<1@0", one inside it "<3@1". The event is written before the decision, so a skipped or
  // stopping container still shows.
  RecordStep container(const OfficeRecord& r, std::size_t open) {
    events += "<" + std::to_string(r.header.type) + "@" + std::to_string(open);
    if (r.header.type == stop_type)
      return RecordStep::Stop;
    return r.header.type == skip_type ? RecordStep::Skip : RecordStep::Enter;
  }
  void container_end(std::uint16_t type) { events += ">" + std::to_string(type); }
  // Returning false ends the walk, after the atom has been recorded.
  bool atom(const OfficeRecord& r) {
    events += "." + std::to_string(r.header.type);
    return r.header.type != stop_type;
  }
};

TEST(OfficeRecordWalk, Events) {
  // Container 1 holds atom 2 and container 3, which holds the empty atom 4; atom 5 follows at the
  // top level.
  const Bytes8 nested =
      cat({record(0xF, 1, cat({record(0, 2, {1, 2}), record(0xF, 3, record(0, 4, {}))})),
           record(0, 5, {})});
  struct Case {
    const char* name;
    Bytes8 stream;
    std::uint16_t skip = 0;
    std::uint16_t stop = 0;
    std::string events;
  };
  const std::vector<Case> cases = {
      {"nested", nested, 0, 0, "<1@0.2<3@1.4>3>1.5"},
      {"container passed over", nested, 3, 0, "<1@0.2<3@1>1.5"},
      {"stopped at an atom", nested, 0, 2, "<1@0.2"},
      {"overrunning atom ends the walk",
       cat({record(0, 1, {}), record(0, 2, {1}, 50), record(0, 3, {})}), 0, 0, ".1"},
      {"overrunning container is entered", record(0xF, 1, record(0, 2, {}), 500), 0, 0, "<1@0.2"},
      {"overrunning container passed over ends the walk",
       cat({record(0xF, 1, {}, 500), record(0, 2, {})}), 1, 0, "<1@0"},
      {"short tail", Bytes8(7, 0), 0, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Trace trace;
    trace.skip_type = c.skip;
    trace.stop_type = c.stop;
    const ByteReader stream(Bytes(c.stream.data(), c.stream.size()));
    walk_office_stream(stream, trace);
    EXPECT_EQ(trace.events, c.events);
  }
}

} // namespace
} // namespace vemra::formats
