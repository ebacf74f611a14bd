// The Word 97-2003 reader's spine: the FIB checks, the table stream, the order in which the
// document's tables are read into the reader state, the story ranges, and the assembly of the
// Document with its sections, headers and footers.
#include "render/text/word97/word97_reader.h"

#include <algorithm>
#include <string>
#include <unordered_map>

#include "base/ascii.h"
#include "base/deadline.h"
#include "base/utf8.h"
#include "formats/ole.h"
#include "formats/word97_header.h"
#include "render/package.h"
#include "render/text/note_blocks.h"
#include "render/text/word97/word97_doc.h"
#include "render/text/word97/word97_drawings.h"
#include "render/text/word97/word97_story.h"

namespace vemra::render {

namespace {

using formats::ByteReader;
using formats::Bytes;
using formats::FcLcb;

// Pairs of FibRgFcLcb97 read here, and the stream length through each pair that a FIB must have
// for the pair to be there.
constexpr std::uint32_t kPairStshf = 1;
constexpr std::uint32_t kPairPlcffndRef = 2;
constexpr std::uint32_t kPairPlcffndTxt = 3;
constexpr std::uint32_t kPairPlcfendRef = 46;
constexpr std::uint32_t kPairPlcfendTxt = 47;
constexpr std::uint32_t kPairPlcfSed = 6;
constexpr std::uint32_t kPairPlcfHdd = 11;
constexpr std::uint32_t kPairPlcfBteChpx = 12;
constexpr std::uint32_t kPairPlcfBtePapx = 13;
constexpr std::uint32_t kPairSttbfFfn = 15;
constexpr std::uint32_t kPairPlcSpaMom = 40;
constexpr std::uint32_t kPairDggInfo = 50;
constexpr std::uint32_t kPairPlcftxbxTxt = 56;
constexpr std::uint32_t kPairPlfLst = 73;
constexpr std::uint32_t kPairPlfLfo = 74;
constexpr std::uint64_t kThroughClx = 274;      // B + 274 covers pair 33
constexpr std::uint64_t kThroughSpaMom = 330;   // pair 40
constexpr std::uint64_t kThroughEndnotes = 386; // pair 47
constexpr std::uint64_t kThroughDgg = 410;      // pair 50
constexpr std::uint64_t kThroughTxbx = 458;     // pair 56
constexpr std::uint64_t kThroughLists = 602;    // pairs 73 and 74

// FibRgLw indexes of the story lengths.
constexpr std::uint32_t kCcpText = 3;
constexpr std::uint32_t kCcpFtn = 4;
constexpr std::uint32_t kCcpHdd = 5;
constexpr std::uint32_t kCcpMcr = 6;
constexpr std::uint32_t kCcpAtn = 7;
constexpr std::uint32_t kCcpEdn = 8;

// PlcfHdd: six separator stories, then six stories per section.
constexpr std::size_t kSeparatorStories = 6;
constexpr std::size_t kStoriesPerSet = 6;
constexpr std::uint64_t kTextBoxElementSize = 22; // FTXBXS
constexpr std::uint64_t kNoteRefElementSize = 2;  // FRD: nAuto, above 0 for a numbered mark
constexpr std::uint64_t kTextBoxShapeIdAt = 14;   // its lid: the shape the story belongs to

// Fields open at once inside a note; the marks of deeper ones are not followed.
constexpr std::size_t kMaxNoteFieldDepth = 64;

constexpr float kFrameGap = 6; // right and bottom distance of a text box left at the end

vemra::unexpected<RenderError> unreadable(std::string_view reason) {
  return vemra::unexpected(RenderError::unreadable(std::string(reason)));
}

// The FIB fields the Word 97 path uses.
struct Fib97 {
  std::uint64_t base = 0; // B, the offset of cbRgFcLcb
  std::uint64_t rg_lw = 0;
  std::uint16_t cslw = 0;
  const ByteReader* stream = nullptr;

  std::uint32_t lw(std::uint32_t index) const {
    if (index >= cslw)
      return 0;
    return stream->u32(rg_lw + 4 * std::uint64_t{index}).value_or(0);
  }
  std::optional<FcLcb> pair(std::uint32_t index) const {
    return formats::word97_fc_lcb(*stream, base, index);
  }
  // The pair when the FIB holds it and its part is not absent.
  std::optional<FcLcb> present(std::uint32_t index) const {
    auto p = pair(index);
    if (!p || p->lcb == 0)
      return std::nullopt;
    return p;
  }
};

// The bytes of a pair's part in the table stream, when they lie inside it.
std::optional<Bytes> part_bytes(Bytes table, const FcLcb& pair) {
  return ByteReader(table).bytes(pair.fc, pair.lcb);
}

std::optional<CpRange> story_range(std::uint64_t base, const std::vector<std::uint32_t>& cps,
                                   std::size_t from, std::size_t to, std::uint64_t text_length) {
  if (to >= cps.size())
    return std::nullopt;
  const CpRange range{base + cps[from], base + cps[to]};
  if (range.start >= range.end || range.end > text_length)
    return std::nullopt;
  return range;
}

std::vector<HeaderSet> read_header_sets(Bytes table, const FcLcb& pair, std::uint64_t base,
                                        std::uint64_t text_length, std::uint64_t max_sets) {
  std::vector<HeaderSet> sets;
  auto bytes = part_bytes(table, pair);
  if (!bytes)
    return sets;
  auto cps = read_plc_positions(*bytes, 0);
  if (!cps || cps->size() < kSeparatorStories + 1 + kStoriesPerSet)
    return sets;
  const std::uint64_t count =
      std::min<std::uint64_t>((cps->size() - (kSeparatorStories + 1)) / kStoriesPerSet, max_sets);
  sets.reserve(static_cast<std::size_t>(count));
  for (std::uint64_t k = 0; k < count; ++k) {
    const std::size_t j = kSeparatorStories + kStoriesPerSet * static_cast<std::size_t>(k);
    HeaderSet set;
    // Stories j (even-page header) and j + 2 (even-page footer) are not shown.
    set.stories[0] = story_range(base, *cps, j + 1, j + 2, text_length);
    set.stories[1] = story_range(base, *cps, j + 3, j + 4, text_length);
    set.stories[2] = story_range(base, *cps, j + 4, j + 5, text_length);
    set.stories[3] = story_range(base, *cps, j + 5, j + 6, text_length);
    sets.push_back(set);
  }
  return sets;
}

// The text-box stories and, beside each, the shape id its record names (0 when the record is
// cut short).
void read_textbox_stories(Bytes table, const FcLcb& pair, std::uint64_t base,
                          std::uint64_t text_length, DocReader& reader) {
  auto bytes = part_bytes(table, pair);
  if (!bytes)
    return;
  auto cps = read_plc_positions(*bytes, kTextBoxElementSize);
  if (!cps)
    return;
  const ByteReader plc(*bytes);
  const std::uint64_t records_at = 4 * std::uint64_t{cps->size()};
  for (std::size_t i = 0; i + 1 < cps->size(); ++i) {
    if (auto range = story_range(base, *cps, i, i + 1, text_length)) {
      reader.textbox_stories.push_back(*range);
      reader.textbox_shape_ids.push_back(
          plc.i32(records_at + kTextBoxElementSize * i + kTextBoxShapeIdAt).value_or(0));
    }
  }
}

// The references of one kind of note (the reference PLC and the PLC of the note stories, whose
// CPs count from `base`), appended to `refs`: reference i shows note story i, and numbered marks
// count up from 1 in text order (footnotes as 1, 2, 3; endnotes as i, ii, iii).
void read_note_refs(Bytes table, const FcLcb& ref_pair, std::optional<FcLcb> text_pair,
                    std::uint64_t base, std::uint64_t text_length, bool endnotes,
                    std::vector<DocNoteRef>& refs) {
  const auto ref_bytes = part_bytes(table, ref_pair);
  if (!ref_bytes)
    return;
  const auto cps = read_plc_positions(*ref_bytes, kNoteRefElementSize);
  if (!cps || cps->size() < 2)
    return;
  std::optional<std::vector<std::uint32_t>> story_cps;
  if (text_pair) {
    if (const auto text_bytes = part_bytes(table, *text_pair))
      story_cps = read_plc_positions(*text_bytes, 0);
  }
  const ByteReader plc(*ref_bytes);
  const std::uint64_t records_at = 4 * std::uint64_t{cps->size()};
  std::uint64_t numbered = 0;
  for (std::size_t i = 0; i + 1 < cps->size(); ++i) {
    DocNoteRef ref;
    ref.cp = (*cps)[i];
    if (plc.i16(records_at + kNoteRefElementSize * i).value_or(1) > 0) {
      ++numbered;
      ref.mark = endnotes ? lower_roman(numbered) : std::to_string(numbered);
    }
    if (story_cps)
      ref.story = story_range(base, *story_cps, i, i + 1, text_length);
    refs.push_back(std::move(ref));
  }
}

} // namespace

// Word writes cTxbx 0 in the anchors of text boxes: such an anchor shows the story whose record
// names its shape. The first story naming it decides. The stories are indexed by shape id once,
// as there may be thousands of anchors and of stories.
void link_text_boxes(DocReader& reader) {
  const auto unlinked = [](const ShapeAnchor& anchor) {
    return anchor.text_box <= 0 && anchor.spid != 0;
  };
  if (std::none_of(reader.anchors.begin(), reader.anchors.end(), unlinked))
    return;
  DeadlinePoll deadline;
  const std::vector<std::int32_t>& ids = reader.textbox_shape_ids;
  std::unordered_map<std::int32_t, std::int32_t> story_of; // shape id to 1-based story number
  story_of.reserve(ids.size());
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (deadline.passed())
      return;
    if (ids[i] != 0)
      story_of.try_emplace(ids[i], static_cast<std::int32_t>(i) + 1);
  }
  for (ShapeAnchor& anchor : reader.anchors) {
    if (deadline.passed())
      return;
    if (!unlinked(anchor))
      continue;
    if (const auto found = story_of.find(anchor.spid); found != story_of.end())
      anchor.text_box = found->second;
  }
}

namespace {

std::u32string_view text_slice(const DocText& text, std::uint64_t start, std::uint64_t end) {
  end = std::min<std::uint64_t>(end, text.size());
  start = std::min(start, end);
  return std::u32string_view(text).substr(static_cast<std::size_t>(start),
                                          static_cast<std::size_t>(end - start));
}

bool has_visible_text(const std::vector<Run>& runs) {
  return std::any_of(runs.begin(), runs.end(),
                     [](const Run& run) { return !trim_white_space(run.text).empty(); });
}

// A header or footer story is kept when it shows anything: a block other than a paragraph, a
// paragraph with visible text, or a picture or drawing character.
bool story_shows_something(const std::vector<Block>& blocks, std::u32string_view chars) {
  for (const Block& block : blocks) {
    const auto* paragraph = std::get_if<Paragraph>(&block.variant());
    if (!paragraph || has_visible_text(paragraph->runs))
      return true;
  }
  return chars.find(U'\x01') != std::u32string_view::npos ||
         chars.find(U'\x08') != std::u32string_view::npos;
}

// Word closes every header and footer story with one more paragraph mark, which it does not show:
// the story's last paragraph, when it is empty and follows other blocks, is dropped.
void drop_closing_paragraph(std::vector<Block>& blocks) {
  if (blocks.size() < 2)
    return;
  const auto* last = std::get_if<Paragraph>(&blocks.back().variant());
  if (last && std::all_of(last->runs.begin(), last->runs.end(),
                          [](const Run& run) { return run.text.empty(); }))
    blocks.pop_back();
}

// A text box worth showing at the end of the flow: visible text or a table.
bool textbox_shows_text(const std::vector<Block>& blocks) {
  return std::any_of(blocks.begin(), blocks.end(), [](const Block& block) {
    if (std::holds_alternative<Table>(block.variant()))
      return true;
    const auto* paragraph = std::get_if<Paragraph>(&block.variant());
    return paragraph && has_visible_text(paragraph->runs);
  });
}

// A copy of the blocks when the budget covers it; else nothing (and the document is cut).
std::vector<Block> budgeted_copy(const std::vector<Block>& blocks, DocBudget& budget) {
  if (blocks.empty() || !budget.take(block_cost(blocks)))
    return {};
  return clone_blocks(blocks);
}

// Story s of a section: header, footer, first-page header, first-page footer.
std::vector<Block>& section_story(Section& section, std::size_t s) {
  switch (s) {
  case 0:
    return section.header;
  case 1:
    return section.footer;
  case 2:
    return section.first_header;
  default:
    return section.first_footer;
  }
}

// The words of a note story as one line: field codes left out (their results kept), marks and
// other control characters as spaces.
std::string note_story_words(std::u32string_view chars) {
  constexpr char32_t kFieldBegin = 19, kFieldSeparator = 20, kFieldEnd = 21;
  constexpr char32_t kNonBreakingHyphen = 30;
  std::string text;
  std::uint32_t in_code = 0; // open fields still in their codes
  std::vector<bool> fields;  // per open field: still in its code
  for (const char32_t c : chars) {
    if (c == kFieldBegin) {
      if (fields.size() < kMaxNoteFieldDepth) {
        fields.push_back(true);
        ++in_code;
      }
    } else if (c == kFieldSeparator) {
      if (!fields.empty() && fields.back()) {
        fields.back() = false;
        --in_code;
      }
    } else if (c == kFieldEnd) {
      if (!fields.empty()) {
        if (fields.back())
          --in_code;
        fields.pop_back();
      }
    } else if (in_code > 0) {
      continue;
    } else if (c == kNonBreakingHyphen) {
      text += '-';
    } else if (c < 32) {
      text += ' ';
    } else {
      append_utf8(text, c);
    }
  }
  return note_words(text);
}

// The notes of the text's references after the body, under a short rule, as the budget allows.
void append_notes(const DocReader& reader, std::vector<Block>& flow, DocBudget& budget) {
  std::vector<std::string> notes;
  for (const DocNoteRef& ref : reader.note_refs) {
    if (ref.cp >= reader.main_end || !ref.story)
      continue;
    std::string words = note_story_words(text_slice(reader.text, ref.story->start, ref.story->end));
    if (!words.empty())
      notes.push_back(note_text(ref.mark, words));
  }
  if (notes.empty() || !budget.take())
    return;
  flow.emplace_back(note_rule_paragraph());
  for (std::string& note : notes) {
    if (!budget.take())
      return;
    flow.emplace_back(note_paragraph(std::move(note)));
  }
}

// Which text boxes a shape of the main story shows where it is anchored.
std::vector<bool> text_boxes_shown(const DocReader& reader) {
  std::vector<bool> shown(reader.textbox_blocks.size(), false);
  for (const ShapeAnchor& anchor : reader.anchors) {
    if (anchor.cp < reader.main_end && anchor.text_box > 0 &&
        static_cast<std::uint64_t>(anchor.text_box) - 1 < shown.size())
      shown[static_cast<std::size_t>(anchor.text_box - 1)] = true;
  }
  return shown;
}

// The stream at the path, a view of the file where it can be; Unreadable kOleStreamDamaged when
// it is missing or cannot be read.
vemra::expected<formats::StreamBytes, RenderError> ole_stream(const formats::CompoundFile& file,
                                                              std::string_view path) {
  auto bytes = file.stream_bytes(path);
  if (!bytes)
    return unreadable(kOleStreamDamaged);
  return std::move(*bytes);
}

// The object number of an "ObjectPool/_<number>/EPRINT" stream path.
std::optional<std::uint32_t> object_print_number(std::string_view path) {
  std::vector<std::string_view> parts;
  while (!path.empty()) {
    const std::size_t slash = path.find_first_of("/\\");
    const std::string_view part = path.substr(0, slash);
    if (!part.empty())
      parts.push_back(part);
    if (slash == std::string_view::npos)
      break;
    path.remove_prefix(slash + 1);
  }
  if (parts.size() != 3 || parts[0] != "ObjectPool" || parts[2] != "EPRINT" ||
      !parts[1].starts_with('_'))
    return std::nullopt;
  return parse_unsigned_decimal<std::uint32_t>(parts[1].substr(1));
}

} // namespace

std::uint64_t block_cost(const std::vector<Block>& blocks) {
  std::uint64_t cost = 0;
  std::vector<const std::vector<Block>*> work{&blocks};
  while (!work.empty()) {
    const std::vector<Block>* list = work.back();
    work.pop_back();
    cost += list->size();
    for (const Block& block : *list) {
      if (const auto* table = std::get_if<Table>(&block.variant())) {
        for (const auto& row : table->rows) {
          cost += row.size();
          for (const TableCell& cell : row)
            work.push_back(&cell.blocks);
        }
      } else if (const auto* frame = std::get_if<Frame>(&block.variant())) {
        work.push_back(&frame->blocks);
      }
    }
  }
  return cost;
}

std::vector<ObjectPrint> read_object_prints(const formats::CompoundFile& file,
                                            std::uint64_t picture_limit) {
  std::vector<ObjectPrint> prints;
  std::uint64_t total = 0;
  for (const formats::CfbEntry& entry : file.entries()) {
    if (prints.size() >= kDocMaxObjectPrints)
      break;
    if (entry.kind != formats::CfbEntryKind::Stream)
      continue;
    auto number = object_print_number(entry.path);
    if (!number || entry.size > picture_limit || entry.size > kMaxDocumentPictureBytes - total)
      continue;
    total += entry.size;
    auto bytes = file.read_stream(entry);
    if (!bytes)
      continue;
    prints.push_back(ObjectPrint{*number, std::move(*bytes)});
  }
  return prints;
}

vemra::expected<DocReader, RenderError> read_doc97(Bytes document, std::uint16_t flags,
                                                   const formats::CompoundFile& file) {
  const ByteReader stream(document);
  auto base = formats::word97_fc_lcb_base(stream);
  if (!base || !stream.has(0, *base + kThroughClx))
    return unreadable(kDocHeaderDamaged);
  Fib97 fib;
  fib.base = *base;
  fib.stream = &stream;
  const std::uint64_t csw = *stream.u16(32);
  fib.cslw = *stream.u16(34 + 2 * csw);
  fib.rg_lw = 36 + 2 * csw;

  auto table_stream =
      ole_stream(file, (flags & formats::kWordFlagWhichTable) ? "/1Table" : "/0Table");
  if (!table_stream)
    return vemra::unexpected(table_stream.error());
  DocReader reader;
  reader.table = std::move(*table_stream);
  const Bytes table = reader.table.bytes();
  const FcLcb clx_pair = *fib.pair(formats::kWordClxPair);
  auto clx = part_bytes(table, clx_pair);
  if (!clx)
    return unreadable(kDocTableDamaged);
  auto pieces = parse_doc_clx(*clx);
  if (!pieces)
    return vemra::unexpected(pieces.error());
  reader.pieces = std::move(*pieces);
  std::uint64_t total = 0;
  for (const DocPiece& piece : reader.pieces)
    total = std::min(total + piece.char_count, kDocMaxChars);
  reader.text.reserve(static_cast<std::size_t>(total));
  for (const DocPiece& piece : reader.pieces) {
    auto appended = append_piece_text(document, piece, reader.text, reader.text_cut);
    if (!appended)
      return vemra::unexpected(appended.error());
  }

  const std::uint64_t text_length = reader.text.size();
  const std::uint64_t ccp_text = fib.lw(kCcpText);
  reader.main_end = ccp_text >= 1 && ccp_text <= text_length ? ccp_text : text_length;
  reader.header_base = ccp_text + fib.lw(kCcpFtn);
  reader.textbox_base =
      reader.header_base + fib.lw(kCcpHdd) + fib.lw(kCcpMcr) + fib.lw(kCcpAtn) + fib.lw(kCcpEdn);

  // Sections first: they bound how many header sets are read.
  if (auto sed = fib.present(kPairPlcfSed)) {
    if (auto sections = read_doc_sections(document, table, sed->fc, sed->lcb))
      reader.sections = std::move(*sections);
    if (auto page = first_section_page(document, table, sed->fc, sed->lcb))
      reader.page = *page;
  }
  if (auto hdd = fib.present(kPairPlcfHdd)) {
    const std::uint64_t max_sets = std::min<std::uint64_t>(
        std::max<std::uint64_t>(reader.sections.size(), 1), kDocMaxHeaderSets);
    reader.header_sets = read_header_sets(table, *hdd, reader.header_base, text_length, max_sets);
  }
  if (auto refs = fib.present(kPairPlcffndRef)) {
    read_note_refs(table, *refs, fib.present(kPairPlcffndTxt), ccp_text, text_length, false,
                   reader.note_refs);
  }
  if (stream.has(0, *base + kThroughEndnotes)) {
    if (auto refs = fib.present(kPairPlcfendRef)) {
      const std::uint64_t endnote_base =
          reader.header_base + fib.lw(kCcpHdd) + fib.lw(kCcpMcr) + fib.lw(kCcpAtn);
      read_note_refs(table, *refs, fib.present(kPairPlcfendTxt), endnote_base, text_length, true,
                     reader.note_refs);
    }
  }
  std::stable_sort(reader.note_refs.begin(), reader.note_refs.end(),
                   [](const DocNoteRef& a, const DocNoteRef& b) { return a.cp < b.cp; });
  if (stream.has(0, *base + kThroughTxbx)) {
    if (auto txbx = fib.present(kPairPlcftxbxTxt))
      read_textbox_stories(table, *txbx, reader.textbox_base, text_length, reader);
  }
  if (auto ffn = fib.present(kPairSttbfFfn)) {
    if (auto fonts = read_doc_fonts(table, ffn->fc, ffn->lcb))
      reader.fonts = std::move(*fonts);
  }
  if (auto stsh = fib.present(kPairStshf))
    reader.styles = read_doc_styles(table, stsh->fc, stsh->lcb);
  if (auto chpx = fib.present(kPairPlcfBteChpx)) {
    if (auto runs = read_chpx_runs(document, table, chpx->fc, chpx->lcb, reader.pieces))
      reader.char_runs = std::move(*runs);
  }
  if (auto papx = fib.present(kPairPlcfBtePapx)) {
    if (auto runs = read_papx_runs(document, table, papx->fc, papx->lcb, reader.pieces))
      reader.para_runs = std::move(*runs);
  }
  // Only the pictures' parts of "/Data" are read: it is not put together whole.
  if (auto data = file.stream_pieces("/Data"))
    reader.data = std::move(*data);
  if (stream.has(0, *base + kThroughLists)) {
    auto lst = fib.present(kPairPlfLst);
    auto lfo = fib.present(kPairPlfLfo);
    if (lst && lfo)
      reader.lists = read_doc_lists(table, lst->fc, lfo->fc, lfo->lcb);
  }
  if (stream.has(0, *base + kThroughDgg)) {
    if (auto dgg = fib.present(kPairDggInfo)) {
      // Blips stored after the records (delayed) lie in "/WordDocument".
      if (auto bytes = part_bytes(table, *dgg))
        reader.drawing_group = read_drawing_group(*bytes, document, kWordBlipCopyLimit);
    }
  }
  if (stream.has(0, *base + kThroughSpaMom)) {
    if (auto spa = fib.present(kPairPlcSpaMom)) {
      if (auto anchors = read_shape_anchors(table, spa->fc, spa->lcb))
        reader.anchors = std::move(*anchors);
    }
  }
  link_text_boxes(reader);
  return reader;
}

DocSections build_doc_sections(const DocReader& reader, DocBudget& budget) {
  DocSections out;
  // The stories of the previous set: in the last Section when that set made one, else here.
  std::array<std::vector<Block>, 4> previous;
  bool previous_in_section = false;
  const auto previous_story = [&](std::size_t s) -> const std::vector<Block>& {
    return previous_in_section ? section_story(out.sections.back(), s) : previous[s];
  };
  for (std::size_t k = 0; k < reader.header_sets.size(); ++k) {
    const DocSection record = k < reader.sections.size() ? reader.sections[k] : DocSection{};
    std::array<std::vector<Block>, 4> stories;
    for (std::size_t s = 0; s < stories.size(); ++s) {
      const std::optional<CpRange>& range = reader.header_sets[k].stories[s];
      if (!range) {
        // A section without its own story repeats the one before it.
        stories[s] = budgeted_copy(previous_story(s), budget);
        continue;
      }
      const std::u32string_view chars = text_slice(reader.text, range->start, range->end);
      std::vector<Block> blocks = build_story(chars, reader, range->start, budget);
      drop_closing_paragraph(blocks);
      if (story_shows_something(blocks, chars))
        stories[s] = std::move(blocks);
    }
    if (k == 0 || record.new_page) {
      Section section;
      for (std::size_t s = 0; s < stories.size(); ++s)
        section_story(section, s) = std::move(stories[s]);
      section.restart_numbering = record.restart;
      if (record.restart)
        section.start_number = record.start_number;
      section.header_distance = record.header_distance;
      section.footer_distance = record.footer_distance;
      section.title_page = record.title_page;
      section.page_number_format = record.page_number_format;
      out.sections.push_back(std::move(section));
      previous_in_section = true;
    } else {
      // A continuous section break adds no Section; its stories still serve the next set.
      previous = std::move(stories);
      previous_in_section = false;
    }
  }
  if (!out.sections.empty()) {
    out.header = budgeted_copy(out.sections.front().header, budget);
    out.footer = budgeted_copy(out.sections.front().footer, budget);
  }
  return out;
}

vemra::expected<Document, RenderError> render_legacy_doc(std::span<const std::uint8_t> bytes,
                                                         const RenderOptions& options) {
  auto file = open_ole(bytes);
  if (!file)
    return vemra::unexpected(file.error());
  return render_legacy_doc(*file, options);
}

vemra::expected<Document, RenderError> render_legacy_doc(const formats::CompoundFile& file,
                                                         const RenderOptions& options) {
  std::optional<std::string> title = read_summary_title(file);
  auto word_document = ole_stream(file, formats::kWordDocumentStream);
  if (!word_document)
    return vemra::unexpected(word_document.error());
  const Bytes document = word_document->bytes();
  auto fib = formats::read_word_fib(ByteReader(document));
  if (!fib) {
    return unreadable(fib.error() == formats::WordFibError::NotWord ? kDocNotWord
                                                                    : kDocHeaderDamaged);
  }
  if (fib->encrypted())
    return vemra::unexpected(RenderError::password_protected());

  DocReader reader;
  const bool word97 = fib->is_word97();
  if (word97) {
    auto read = read_doc97(document, fib->flags, file);
    if (!read)
      return vemra::unexpected(read.error());
    reader = std::move(*read);
    reader.object_prints = read_object_prints(file, options.max_picture_bytes);
  } else {
    auto read = read_doc6_text(document, fib->flags, reader.text, reader.text_cut);
    if (!read)
      return vemra::unexpected(read.error());
    reader.main_end = reader.text.size();
  }
  reader.picture_limit = options.max_picture_bytes;

  std::vector<ObjectPrintView> prints;
  prints.reserve(reader.object_prints.size());
  for (const ObjectPrint& print : reader.object_prints)
    prints.push_back(ObjectPrintView{print.number, print.bytes});
  Word97Drawings drawings(reader.anchors, reader.drawing_group, reader.data, std::move(prints),
                          reader.picture_limit);
  reader.drawings = &drawings;

  DocBudget budget;
  reader.textbox_blocks.reserve(reader.textbox_stories.size());
  for (const CpRange& story : reader.textbox_stories) {
    reader.textbox_blocks.push_back(
        build_story(text_slice(reader.text, story.start, story.end), reader, story.start, budget));
  }
  // Text boxes are built before the stories that show them, so none holds another.
  drawings.set_textbox_blocks(&reader.textbox_blocks);
  Flow flow = build_story(text_slice(reader.text, 0, reader.main_end), reader, 0, budget);
  DocSections sections = build_doc_sections(reader, budget);

  // Text boxes that no shape shows stand at the end of the flow, so their text is not lost.
  const std::vector<bool> shown = text_boxes_shown(reader);
  for (std::size_t i = 0; i < reader.textbox_blocks.size(); ++i) {
    std::vector<Block>& blocks = reader.textbox_blocks[i];
    if (shown[i] || !textbox_shows_text(blocks) || !budget.take())
      continue;
    Frame frame;
    frame.blocks = std::move(blocks);
    frame.dist_right = kFrameGap;
    frame.dist_bottom = kFrameGap;
    frame.placement = PlaceInline{};
    flow.emplace_back(std::move(frame));
  }

  append_notes(reader, flow, budget);

  Document out;
  out.content = std::move(flow);
  out.page_setup.header = std::move(sections.header);
  out.page_setup.footer = std::move(sections.footer);
  out.page_setup.sections = std::move(sections.sections);
  out.page_setup.header_distance = kDocDefaultHeaderDistance;
  out.page_setup.footer_distance = kDocDefaultHeaderDistance;
  out.title = std::move(title);
  if (word97)
    out.page = reader.page;
  if (reader.text_cut || budget.cut)
    out.notes.emplace_back(kDocLongDocumentNote);
  return out;
}

} // namespace vemra::render
