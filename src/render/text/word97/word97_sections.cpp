// Word 97 sections: the section table (PlcfSed), each section's SEPX, and the page size and
// margins of the first section, which every page of the preview takes.
#include "formats/word97_sprm.h"
#include "render/text/word97/word97_doc.h"

namespace vemra::render {

namespace {

using formats::ByteReader;
using formats::Bytes;
using formats::Sprm;

// The table is n + 1 CPs of 4 bytes each, then n descriptors of this size; the offset of a
// section's SEPX sits 2 bytes into its descriptor.
constexpr std::uint64_t kSedSize = 12;
constexpr std::uint64_t kSedSepxAt = 2;
constexpr std::uint32_t kNoSepx = 0xFFFFFFFF;
constexpr float kTwipsPerPoint = 20;

std::uint64_t section_count(std::uint32_t lcb) {
  // The extra CP is taken off before dividing, so 36 bytes give (36 - 4) / 16 = 2 sections. The
  // test for fewer than 4 bytes keeps the unsigned subtraction from wrapping.
  return lcb < 4 ? 0 : (std::uint64_t{lcb} - 4) / (4 + kSedSize);
}

// The SEPX grpprl at `fc` in the document stream, when it and its length lie inside.
std::optional<Bytes> sepx_at(Bytes document, std::uint32_t fc) {
  const ByteReader stream(document);
  auto cb = stream.u16(fc);
  if (!cb)
    return std::nullopt;
  // Widened to 64 bits first, so an offset near the top of the 32-bit range cannot wrap round to
  // the start of the stream.
  return stream.bytes(std::uint64_t{fc} + 2, *cb);
}

} // namespace

// Sprms apply in file order, so a later one overrides an earlier one, and fields with no sprm keep
// the value the caller passed in.
bool doc_section_sprms(Bytes grpprl, DocSection& section) {
  return formats::for_each_sprm(grpprl, [&](const Sprm& sprm) {
    switch (sprm.opcode) {
    case 0x3009:
      section.new_page = sprm.operand[0] != 0;
      break;
    case 0x300A:
      section.title_page = sprm.operand[0] != 0;
      break;
    case 0x300E:
      section.page_number_format = sprm.operand[0];
      break;
    case 0x3011:
      section.restart = sprm.operand[0] != 0;
      break;
    case 0x501C:
    case 0x7015:
      section.start_number = *sprm.u16();
      break;
    case 0xB017:
      section.header_distance = *sprm.u16() / kTwipsPerPoint;
      break;
    case 0xB018:
      section.footer_distance = *sprm.u16() / kTwipsPerPoint;
      break;
    default:
      break;
    }
  });
}

// Gives nullopt only when the table range lies outside the stream. A section whose SEPX is absent
// or unreadable still keeps its place and its end CP, so indexes stay in step with the table.
std::optional<std::vector<DocSection>> read_doc_sections(Bytes document, Bytes table,
                                                         std::uint32_t fc, std::uint32_t lcb) {
  const ByteReader stream(table);
  if (!stream.has(fc, lcb))
    return std::nullopt;
  const ByteReader plc(*stream.bytes(fc, lcb));
  const std::uint64_t n = section_count(lcb);
  std::vector<DocSection> sections(static_cast<std::size_t>(n));
  for (std::uint64_t i = 0; i < n; ++i) {
    DocSection& section = sections[static_cast<std::size_t>(i)];
    if (auto end = plc.u32(4 * (i + 1)))
      section.end_cp = *end;
    // With two sections, the second one's offset is read at 4 * 3 + 12 + 2 = 26.
    auto fc_sepx = plc.u32(4 * (n + 1) + kSedSize * i + kSedSepxAt);
    if (!fc_sepx || *fc_sepx == kNoSepx)
      continue;
    if (auto grpprl = sepx_at(document, *fc_sepx))
      doc_section_sprms(*grpprl, section);
  }
  return sections;
}

std::optional<PageGeometry> first_section_page(Bytes document, Bytes table, std::uint32_t fc,
                                               std::uint32_t lcb) {
  const ByteReader stream(table);
  if (!stream.has(fc, lcb) || lcb < 4)
    return std::nullopt;
  const ByteReader plc(*stream.bytes(fc, lcb));
  const std::uint64_t n = section_count(lcb);
  auto fc_sepx = plc.u32(4 * (n + 1) + kSedSepxAt);
  if (!fc_sepx || *fc_sepx == kNoSepx)
    return std::nullopt;
  auto grpprl = sepx_at(document, *fc_sepx);
  if (!grpprl)
    return std::nullopt;
  // A SEPX names only what differs, so a size or margin without a sprm keeps the default page's
  // value.
  PageGeometry page = kDocDefaultPage;
  const bool complete = formats::for_each_sprm(*grpprl, [&](const Sprm& sprm) {
    // The sprms of other kinds pass through here too, and a one-byte operand has no 16-bit value
    // to dereference below.
    if (sprm.operand.size() < 2)
      return;
    const float unsigned_points = *sprm.u16() / kTwipsPerPoint;
    // Only the top and bottom margins are signed: 0xFA60 is -1440 twips, or -72 points, where the
    // unsigned reading would give 3204.8.
    const float signed_points = *sprm.i16() / kTwipsPerPoint;
    switch (sprm.opcode) {
    case 0xB01F:
      page.width = unsigned_points;
      break;
    case 0xB020:
      page.height = unsigned_points;
      break;
    case 0xB021:
      page.margin_left = unsigned_points;
      break;
    case 0xB022:
      page.margin_right = unsigned_points;
      break;
    case 0x9023:
      page.margin_top = signed_points;
      break;
    case 0x9024:
      page.margin_bottom = signed_points;
      break;
    default:
      break;
    }
  });
  // A grpprl that breaks off yields no page at all rather than a mix of its values and defaults,
  // unlike read_doc_sections, which keeps what was set before the break.
  if (!complete)
    return std::nullopt;
  return page;
}

} // namespace vemra::render
