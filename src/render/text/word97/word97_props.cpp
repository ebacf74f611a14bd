// Word 97 character and paragraph properties: the honoured sprms of a grpprl, the formatted disk
// pages (FKPs) that give them to ranges of file offsets, and how one record is laid over another.
#include <algorithm>
#include <array>

#include "base/deadline.h"
#include "base/fresh_pages.h"
#include "formats/word97_sprm.h"
#include "render/text/word97/word97_doc.h"
#include "render/text/word97/word97_tables.h"

namespace vemra::render {

namespace {

using formats::ByteReader;
using formats::Bytes;
using formats::Sprm;

// Page p starts at byte 512 * p of the document stream, and its last byte holds its number of
// runs.
constexpr std::uint64_t kFkpSize = 512;
// A page number of a bin table entry is its low 22 bits.
constexpr std::uint32_t kFkpPageMask = 0x3FFFFF;
constexpr std::uint64_t kBxSize = 13; // a paragraph page's BX entry

// The Ico colour table of the Word binary format, entries 1 to 16.
constexpr std::array<Rgb, 16> kIcoColors = {{{0x00, 0x00, 0x00},
                                             {0x00, 0x00, 0xFF},
                                             {0x00, 0xFF, 0xFF},
                                             {0x00, 0xFF, 0x00},
                                             {0xFF, 0x00, 0xFF},
                                             {0xFF, 0x00, 0x00},
                                             {0xFF, 0xFF, 0x00},
                                             {0xFF, 0xFF, 0xFF},
                                             {0x00, 0x00, 0x80},
                                             {0x00, 0x80, 0x80},
                                             {0x00, 0x80, 0x00},
                                             {0x80, 0x00, 0x80},
                                             {0x80, 0x00, 0x00},
                                             {0x80, 0x80, 0x00},
                                             {0x80, 0x80, 0x80},
                                             {0xC0, 0xC0, 0xC0}}};

constexpr std::uint8_t kAutomaticColor = 0xFF; // fourth byte of a COLORREF

// None stands for both a short operand and the automatic colour; each caller picks what that
// means, such as black for a border.
std::optional<Rgb> colorref(Bytes bytes) {
  if (bytes.size() < 4 || bytes[3] == kAutomaticColor)
    return std::nullopt;
  return Rgb{bytes[0], bytes[1], bytes[2]};
}

bool brc_visible(std::uint8_t width, std::uint8_t type) {
  return width != 0 && type != 0 && type != 0xFF;
}

// A visible top border of a BRC80 (4 bytes) or BRC (8 bytes), else none.
std::optional<TopBorder> top_border(Bytes brc, bool brc80) {
  // The 4-byte form holds width, type, colour index and space. The 8-byte form puts a four-byte
  // colour first, so width, type and space move to bytes 4, 5 and 6.
  const std::size_t width_at = brc80 ? 0 : 4;
  if (brc.size() < width_at + 4)
    return std::nullopt;
  const std::uint8_t width = brc[width_at];
  const std::uint8_t type = brc[width_at + 1];
  if (!brc_visible(width, type))
    return std::nullopt;
  TopBorder border;
  // Width counts eighths: 6 gives 0.75, while 2 gives 0.25 and is raised to 0.5 so that a thin
  // line still shows.
  border.width = std::max(width * 0.125f, 0.5f);
  if (brc80) {
    border.color = ico_color(brc[2]).value_or(Rgb{0, 0, 0});
  } else {
    border.color = colorref(brc.first(4)).value_or(Rgb{0, 0, 0});
  }
  // The low five bits hold the space; the higher bits are masked off, so 0x24 gives 4.
  border.space = static_cast<float>(brc[width_at + (brc80 ? 3 : 2)] & 0x1F);
  return border;
}

Align jc_align(std::uint8_t jc) {
  switch (jc) {
  case 1:
    return Align::Center;
  case 2:
    return Align::Right;
  case 3:
  case 4:
    return Align::Justify;
  default:
    return Align::Left;
  }
}

// sprmPChgTabsPapx: whether it adds a right-aligned stop, and whether one has a leader.
void read_tab_changes(const Sprm& sprm, ParaProps& props) {
  const Bytes op = sprm.operand;
  std::uint64_t at = 1; // after the size byte
  const std::uint64_t deleted = at < op.size() ? op[at] : 0;
  // Each deleted stop takes two bytes, and each added one takes two bytes of position plus a
  // descriptor byte after all positions. With 1 deleted and 2 added, the added count is at byte 4
  // and the descriptors at 9 and 10, so the operand needs 11 bytes.
  at += 1 + 2 * deleted;
  const std::uint64_t added = at < op.size() ? op[at] : 0;
  at += 1 + 2 * added;
  if (added == 0 || at + added > op.size())
    return;
  for (std::uint64_t i = 0; i < added; ++i) {
    const std::uint8_t tbd = op[at + i];
    // Bits 0 to 2 give the alignment, 2 being right, and bits 3 to 5 the leader. Any leader counts
    // as dots, and only a right-aligned stop can set the flag.
    if ((tbd & 0x07) == 2) {
      props.right_tab = true;
      if ((tbd & 0x38) != 0)
        props.dot_leader = true;
    }
  }
}

// The row definition sprms (boundaries, shading, borders) ride on paragraph properties.
void read_table_sprm(const Sprm& sprm, ParaProps& props) {
  // The row values gathered so far go in and come back, so several table sprms in one grpprl build
  // on each other.
  TableRowProps row{std::move(props.col_bounds), std::move(props.cell_shading),
                    props.table_borders};
  apply_table_sprm(sprm.opcode, sprm.operand, row);
  props.col_bounds = std::move(row.col_bounds);
  props.cell_shading = std::move(row.cell_shading);
  props.table_borders = row.borders;
}

// Sprms are applied in stored order, so a later one overwrites an earlier one for the same field,
// and unknown opcodes are ignored. The unchecked operand reads rely on for_each_sprm handing over
// operands of the full size for their opcode.
void apply_para_sprm(const Sprm& sprm, ParaProps& props) {
  const Bytes op = sprm.operand;
  switch (sprm.opcode) {
  case 0x2403:
  case 0x2461:
    props.align = jc_align(op[0]);
    break;
  case 0x2407:
    props.page_break_before = op[0] != 0;
    break;
  case 0x2416:
    props.in_table = op[0] != 0;
    break;
  case 0x2417:
    props.row_end = op[0] != 0;
    break;
  case 0x260A:
    props.list_level = op[0];
    break;
  case 0x442D:
    props.background = shd80_colour(*sprm.u16());
    break;
  case 0x4600:
    props.style = *sprm.u16();
    break;
  case 0x460B:
    props.list_override = *sprm.u16();
    break;
  case 0x6412:
    // Only a second value of 1 marks a multiple of single spacing, where 240 is one line: 360
    // gives 1.5 and 2400 is capped at 5. Other kinds of spacing, and multiples of zero or less,
    // leave line_height as it was.
    if (*sprm.i16(2) == 1) {
      const float multiple = *sprm.i16(0) / 240.0f;
      if (multiple > 0)
        props.line_height = std::min(std::max(multiple, 0.5f), 5.0f);
    }
    break;
  case 0x6424:
    // The outer optional records that the sprm was present, the inner one whether a border shows.
    // An invisible border can therefore switch off one set by a lower layer in merge_para_props.
    props.border_top.emplace(top_border(op, true));
    break;
  case 0x840E:
  case 0x845D:
    props.indent_right = *sprm.i16();
    break;
  case 0x840F:
  case 0x845E:
    props.indent_left = *sprm.i16();
    break;
  case 0x8411:
  case 0x8460:
    props.indent_first = *sprm.i16();
    break;
  case 0xA413:
    props.space_before = *sprm.i16();
    break;
  case 0xA414:
    props.space_after = *sprm.i16();
    break;
  case 0xC60D:
    read_tab_changes(sprm, props);
    break;
  case 0xC64D:
    // Operands of the 0xC... opcodes keep their size byte in front, which is skipped here.
    props.background = doc_color_operand(op.subspan(1));
    break;
  case 0xC64E:
    props.border_top.emplace(top_border(op.subspan(1), false));
    break;
  case kSprmTTableBorders80:
  case kSprmTDefTable:
  case kSprmTDefTableShd80:
  case kSprmTDefTableShd:
  case kSprmTTableBorders:
    read_table_sprm(sprm, props);
    break;
  default:
    break;
  }
}

void apply_char_sprm(const Sprm& sprm, CharProps& props) {
  const Bytes op = sprm.operand;
  switch (sprm.opcode) {
  case 0x0806:
    props.data = op[0] != 0;
    break;
  case 0x0835:
    // Bold, italic, strike, emboss and imprint keep their raw byte, because its effect may depend
    // on the format underneath; apply_char_props resolves it.
    props.bold = op[0];
    break;
  case 0x0836:
    props.italic = op[0];
    break;
  case 0x0837:
    props.strike = op[0];
    break;
  case 0x2A3E:
    props.underline = op[0] != 0;
    break;
  case 0x2A42:
    // Engaged even when the colour is automatic, so that a run can undo the colour of its style.
    props.color.emplace(ico_color(op[0]));
    break;
  case 0x2A0C:
    props.highlight = op[0] != 0;
    break;
  case 0x4866:
    props.shading = shd80_colour(*sprm.u16()).has_value();
    break;
  case 0xCA71:
    props.shading = shd_colour(op.subspan(1)).has_value();
    break;
  case 0x0858:
    props.emboss = op[0];
    break;
  case 0x0854:
    props.imprint = op[0];
    break;
  case 0x2A48:
    props.script = op[0];
    break;
  case 0x4A30:
    props.style = *sprm.u16();
    break;
  case 0x4A43:
    // The size is stored in half points: 24 gives 12.
    props.size = *sprm.u16() * 0.5f;
    break;
  case 0x4A4F:
    props.font = *sprm.u16();
    break;
  case 0x680E:
    props.object_location = *sprm.u32();
    break;
  case 0x6870:
    props.color.emplace(colorref(op));
    break;
  case 0x6A03:
    props.picture_location = *sprm.u32();
    break;
  default:
    break;
  }
}

// Pieces in offset order, for mapping file offsets to CPs.
std::vector<const DocPiece*> pieces_by_offset(const std::vector<DocPiece>& pieces) {
  // The pointers refer into the caller's vector, which must stay unchanged while they are in use.
  std::vector<const DocPiece*> sorted;
  sorted.reserve(pieces.size());
  for (const DocPiece& piece : pieces)
    sorted.push_back(&piece);
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const DocPiece* a, const DocPiece* b) { return a->offset < b->offset; });
  return sorted;
}

// Records one run per piece that the file range [from, to) touches.
template <class Run, class Props>
void map_range(const std::vector<const DocPiece*>& sorted, std::uint64_t from, std::uint64_t to,
               const Props& props, std::vector<Run>& runs, DeadlinePoll& deadline) {
  // Skips the pieces that end at or before `from`. The binary search needs piece ends to rise
  // along with their offsets.
  auto it = std::partition_point(sorted.begin(), sorted.end(), [from](const DocPiece* p) {
    return p->offset + p->byte_len <= from;
  });
  for (; it != sorted.end() && (*it)->offset < to && runs.size() < kDocMaxRuns; ++it) {
    // Stopping here keeps the runs found so far; the caller gets no sign that some are missing.
    if (deadline.passed())
      return;
    const DocPiece& p = **it;
    const unsigned shift = p.unicode ? 1 : 0;
    // Byte distances become character distances, halved for two-byte text. For a Unicode piece at
    // offset 1000 with first_cp 50, the bytes 1010 to 1020 become CPs 55 to 60.
    const std::uint64_t start = p.first_cp + ((std::max(from, p.offset) - p.offset) >> shift);
    const std::uint64_t end =
        p.first_cp + ((std::min(p.offset + p.byte_len, to) - p.offset) >> shift);
    if (start < end)
      runs.push_back(Run{start, end, props});
  }
}

// Walks the bin table page by page, lets read_run decode each run's properties, and turns its file
// range into CP runs through map_range. A missing page or an excessive run count rejects
// everything, whereas a run that read_run returns nothing for is skipped. The kDocMaxRuns limit or
// the deadline ends the work early with the runs found so far.
template <class Run, class ReadRun>
std::optional<std::vector<Run>>
read_fkp_runs(Bytes document, Bytes table, std::uint32_t fc, std::uint32_t lcb,
              const std::vector<DocPiece>& pieces, std::uint8_t max_runs, ReadRun&& read_run) {
  const ByteReader stream(document);
  const ByteReader bin_bytes(table);
  if (lcb < 4 || !bin_bytes.has(fc, lcb))
    return std::nullopt;
  const ByteReader bin(*bin_bytes.bytes(fc, lcb));
  const std::vector<const DocPiece*> sorted = pieces_by_offset(pieces);
  // The table holds n + 1 offsets and then n page entries, four bytes each, so its size is 8n + 4.
  // With lcb = 28 there are 3 pages, and their entries begin at byte 16.
  const std::uint64_t n = (std::uint64_t{lcb} - 4) / 8;
  // Room for one run per entry of the pages, reserved once: grown as it fills, a long document's
  // runs would be copied into fresh memory again and again, and fresh pages fault one by one.
  std::uint64_t entries = 0;
  // This pass only estimates the capacity and forgives bad entries; the second pass rejects them.
  // A run that spans several pieces yields more than one Run, so the estimate can be exceeded.
  for (std::uint64_t i = 0; i < n && entries < kDocMaxRuns; ++i) {
    const auto entry = bin.u32(4 * (n + 1 + i));
    if (!entry)
      break;
    const auto crun = stream.u8((*entry & kFkpPageMask) * kFkpSize + kFkpSize - 1);
    if (crun && *crun <= max_runs)
      entries += *crun;
  }
  std::vector<Run> runs;
  runs.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(entries, kDocMaxRuns)));
  prepare_fresh_pages(runs.data(), runs.capacity() * sizeof(Run));
  DeadlinePoll deadline;
  for (std::uint64_t i = 0; i < n && runs.size() < kDocMaxRuns; ++i) {
    auto entry = bin.u32(4 * (n + 1 + i));
    if (!entry)
      return std::nullopt;
    const std::uint64_t page_number = *entry & kFkpPageMask;
    auto page = stream.bytes(page_number * kFkpSize, kFkpSize);
    if (!page)
      return std::nullopt;
    const ByteReader fkp(*page);
    const std::uint8_t crun = (*page)[kFkpSize - 1];
    if (crun > max_runs)
      return std::nullopt;
    for (std::uint8_t k = 0; k < crun; ++k) {
      auto props = read_run(*page, crun, k);
      if (!props)
        continue;
      // The page begins with crun + 1 file offsets, and run k reaches from offset k to offset k +
      // 1.
      map_range(sorted, *fkp.u32(4u * k), *fkp.u32(4u * (k + 1)), *props, runs, deadline);
    }
  }
  // Pages usually come in text order already; the sort's buffer would be fresh memory.
  const auto by_start = [](const Run& a, const Run& b) { return a.start < b.start; };
  // Pieces may lie in the file in another order than in the text, so the CPs can come out
  // unsorted. Callers get the runs by rising start, with equal starts in page order.
  if (!std::is_sorted(runs.begin(), runs.end(), by_start))
    std::stable_sort(runs.begin(), runs.end(), by_start);
  return runs;
}

} // namespace

// Indexes count from 1; 0 and values above 16 give no colour.
std::optional<Rgb> ico_color(std::uint32_t ico) {
  if (ico < 1 || ico > kIcoColors.size())
    return std::nullopt;
  return kIcoColors[ico - 1];
}

std::optional<Rgb> doc_color_operand(Bytes shd) {
  // Bytes 0 to 3 are the foreground, 4 to 7 the background and 8 to 9 the pattern. Pattern 1 is
  // solid, so the foreground covers the cell; with any other pattern the background is taken.
  if (shd.size() >= 10 && ByteReader(shd).u16(8) == 1)
    return colorref(shd.first(4));
  if (shd.size() >= 8)
    return colorref(shd.subspan(4, 4));
  return std::nullopt;
}

// When for_each_sprm reports failure, the properties already gathered are dropped too.
std::optional<CharProps> parse_char_sprms(Bytes grpprl) {
  CharProps props;
  if (!formats::for_each_sprm(grpprl, [&](const Sprm& s) { apply_char_sprm(s, props); }))
    return std::nullopt;
  return props;
}

std::optional<ParaProps> parse_para_sprms(Bytes grpprl) {
  ParaProps props;
  if (!formats::for_each_sprm(grpprl, [&](const Sprm& s) { apply_para_sprm(s, props); }))
    return std::nullopt;
  return props;
}

std::optional<std::vector<CharRun>> read_chpx_runs(Bytes document, Bytes table, std::uint32_t fc,
                                                   std::uint32_t lcb,
                                                   const std::vector<DocPiece>& pieces) {
  return read_fkp_runs<CharRun>(
      document, table, fc, lcb, pieces, kDocMaxCharPageRuns,
      [](Bytes page, std::uint8_t crun, std::uint8_t k) -> std::optional<CharProps> {
        // One byte per run follows the offsets and gives the record's place in two-byte steps.
        // kDocMaxCharPageRuns must keep this index inside the page: with 101 runs the last one is
        // 4 * 102 + 100 = 508.
        const std::size_t b = page[4u * (crun + 1u) + k];
        // No record means no properties of its own, so the run is left out and its text is a gap
        // in the result.
        if (b == 0)
          return std::nullopt;
        const std::size_t cb = page[2 * b];
        // With b = 200 and cb = 20 the sprms fill bytes 401 to 420; a record that would pass byte
        // 511 is refused.
        if (2 * b + cb >= kFkpSize)
          return std::nullopt;
        return parse_char_sprms(page.subspan(2 * b + 1, cb));
      });
}

std::optional<std::vector<ParaRun>> read_papx_runs(Bytes document, Bytes table, std::uint32_t fc,
                                                   std::uint32_t lcb,
                                                   const std::vector<DocPiece>& pieces) {
  return read_fkp_runs<ParaRun>(
      document, table, fc, lcb, pieces, kDocMaxParaPageRuns,
      [](Bytes page, std::uint8_t crun, std::uint8_t k) -> std::optional<ParaProps> {
        const std::size_t b = page[4u * (crun + 1u) + kBxSize * k];
        // Unlike a character run, a paragraph without a record still yields a run, with default
        // properties, so its range stays in the result.
        if (b == 0)
          return ParaProps{};
        const std::size_t cb = page[2 * b];
        Bytes papx;
        if (cb != 0) {
          // Here cb counts two-byte words including its own byte, so the data is 2 * cb - 1 bytes
          // long: b = 200 and cb = 5 give bytes 401 to 409. A cb of 1 would leave a single byte,
          // too short for the style number.
          if (b + cb > 256 || cb == 1)
            return std::nullopt;
          papx = page.subspan(2 * b + 1, 2 * cb - 1);
        } else {
          if (2 * b + 1 >= kFkpSize)
            return std::nullopt;
          // A zero first byte means the next one holds the count, now of whole words after it: b =
          // 200 and cb2 = 10 give bytes 402 to 421.
          const std::size_t cb2 = page[2 * b + 1];
          if (cb2 == 0 || 2 * b + 2 + 2 * cb2 > kFkpSize)
            return std::nullopt;
          papx = page.subspan(2 * b + 2, 2 * cb2);
        }
        if (papx.size() < 2)
          return std::nullopt;
        auto props = parse_para_sprms(papx.subspan(2));
        if (!props)
          return std::nullopt;
        // The record's first two bytes are the style. It is set after parsing, so it wins over a
        // style sprm in the same record.
        props->style = *ByteReader(papx).u16(0);
        return props;
      });
}

// Lays one record over a format, leaving fields the record does not set. Lower layers have to be
// applied first, and each record once, because a toggle can flip what is already there.
void apply_char_props(const CharProps& props, RunFormat& format,
                      const std::vector<std::string>& fonts) {
  // 0 switches off, 1 switches on and 0x81 inverts the current flag, so 0x81 on bold text makes it
  // regular. Other values, and an absent one, keep the flag.
  const auto toggle = [](std::optional<std::uint8_t> value, bool& flag) {
    if (!value)
      return;
    if (*value == 0)
      flag = false;
    else if (*value == 1)
      flag = true;
    else if (*value == 0x81)
      flag = !flag;
  };
  toggle(props.bold, format.bold);
  toggle(props.italic, format.italic);
  toggle(props.strike, format.strike);
  toggle(props.emboss, format.emboss);
  toggle(props.imprint, format.imprint);
  if (props.highlight)
    format.highlight = *props.highlight;
  if (props.shading)
    format.shading = *props.shading;
  if (props.underline)
    format.underline = *props.underline;
  if (props.color)
    format.color = *props.color;
  if (props.script) {
    // Any value but 1 and 2 returns to the baseline, which lets a run cancel the superscript of
    // its style.
    format.valign = *props.script == 1   ? VAlign::Super
                    : *props.script == 2 ? VAlign::Sub
                                         : VAlign::Baseline;
  }
  if (props.size)
    format.size = props.size;
  // An index outside the font table keeps the font already in the format.
  if (props.font && *props.font < fonts.size())
    format.font = fonts[*props.font];
}

// The overlay wins wherever it has a value, so layers must be merged from the most general to the
// most specific.
void merge_para_props(ParaProps& base, const ParaProps& overlay) {
  const auto take = [](auto& to, const auto& from) {
    if (from)
      to = from;
  };
  take(base.style, overlay.style);
  take(base.indent_left, overlay.indent_left);
  take(base.indent_right, overlay.indent_right);
  take(base.indent_first, overlay.indent_first);
  take(base.space_before, overlay.space_before);
  take(base.space_after, overlay.space_after);
  take(base.list_override, overlay.list_override);
  take(base.list_level, overlay.list_level);
  take(base.line_height, overlay.line_height);
  take(base.align, overlay.align);
  take(base.in_table, overlay.in_table);
  take(base.page_break_before, overlay.page_break_before);
  take(base.border_top, overlay.border_top);
  take(base.background, overlay.background);
  // An empty list counts as not given, so an overlay can replace the columns but not remove them.
  if (!overlay.col_bounds.empty())
    base.col_bounds = overlay.col_bounds;
  if (!overlay.cell_shading.empty())
    base.cell_shading = overlay.cell_shading;
  // These four flags can only be switched on by an overlay. in_table and page_break_before, taken
  // above, can also be set back to false.
  base.row_end = base.row_end || overlay.row_end;
  base.table_borders = base.table_borders || overlay.table_borders;
  base.right_tab = base.right_tab || overlay.right_tab;
  base.dot_leader = base.dot_leader || overlay.dot_leader;
}

} // namespace vemra::render
