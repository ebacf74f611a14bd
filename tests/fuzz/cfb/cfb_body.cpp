// Opens the input as a compound file and walks everything a reader may ask of it: every entry by
// path, every stream read whole (checked against its recorded size and against the same stream
// of the input read at positions), the property sets and the summary title by both entries.
#include "fuzz/cfb/cfb_body.h"

#include <cstdlib>
#include <string>

#include "formats/buffer_source.h"
#include "formats/cfb.h"
#include "formats/ole.h"
#include "formats/property_set.h"
#include "render/package.h"

namespace vemra::fuzz {

namespace {
// Streams of one input are read up to this many bytes together, so one input stays quick.
constexpr std::uint64_t kReadBudget = 64 << 20;

std::string latin1(formats::Bytes text, std::uint16_t) {
  return std::string(text.begin(), text.end());
}

void check(bool ok) {
  if (!ok)
    std::abort();
}
} // namespace

void exercise_cfb(const std::uint8_t* data, std::size_t size) {
  const formats::Bytes bytes(data, size);
  auto file = formats::CompoundFile::open(bytes);
  const testing::BufferSource source(bytes);
  auto at_positions = formats::CompoundFile::open(source);
  check(file.has_value() == at_positions.has_value());
  if (!file)
    return;
  check(file->entries().size() == at_positions->entries().size());
  std::uint64_t budget = kReadBudget;
  for (const formats::CfbEntry& e : file->entries()) {
    // Names that are not valid UTF-16 cannot be reached by path; the lookup must still cope.
    (void)file->has_stream(e.path);
    if (e.kind != formats::CfbEntryKind::Stream || e.size > budget)
      continue;
    budget -= e.size;
    auto stream = file->read_stream(e);
    const auto again = at_positions->read_stream(e);
    check(stream.has_value() == again.has_value());
    check(!stream || *stream == *again);
    if (!stream)
      continue;
    check(stream->size() == e.size);
    (void)formats::parse_property_set(*stream);
  }
  auto summary = formats::read_property_stream(*file, formats::kSummaryInformationStream);
  (void)formats::summary_title(summary, {latin1, true, false});
  (void)formats::summary_title(summary, {latin1, false, true});
  (void)formats::ole_count(summary, formats::kPidPageCount);
  (void)formats::ole_main_stream(*file);
  (void)render::read_summary_title(*file, latin1);
}

} // namespace vemra::fuzz
