// Word for Windows 2 preview: pieces, character runs, characters, fields, cells and paragraphs.
#include "render/text/word2/word2_reader.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include <unicode/ustring.h>

#include "base/utf8.h"
#include "formats/byte_reader.h"
#include "formats/text_decoding.h"
#include "formats/word2_header.h"
#include "formats/word2_pieces.h"
#include "render/text/text_reader.h"

namespace vemra::render {

namespace {

constexpr std::string_view kHeaderDamaged = "the Word document header is damaged";
constexpr std::uint64_t kPageSize = 512;
// The most runs a page can hold: 102 offsets of 4 bytes plus 101 index bytes take 509 bytes, and
// 102 runs would need 514, past the count in byte 511.
constexpr std::uint8_t kMaxCrun = 101;

struct CharProps {
  bool bold = false;
  bool italic = false;
  bool strike = false;
  bool capitals = false;
  bool hidden = false;
  // 0 when no size was stored; Builder::append then uses 12 points.
  std::uint8_t half_points = 0;
};

struct CharRun {
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  CharProps props;
};

// The offset counts 2-byte words from the start of the page, so even 255 lands inside it, at byte
// 510. Offset 0, an empty record and one that would run past the page give default properties.
CharProps chpx_props(formats::Bytes page, std::uint8_t word_offset) {
  CharProps props;
  if (word_offset == 0)
    return props;
  const std::size_t at = 2u * word_offset;
  const std::uint8_t cb = page[at];
  // With at + cb at most 511, each read below stays within the page.
  if (cb == 0 || at + cb > kPageSize - 1)
    return props;
  const std::uint8_t flags = page[at + 1];
  props.bold = (flags & 0x01) != 0;
  props.italic = (flags & 0x02) != 0;
  props.strike = (flags & 0x04) != 0;
  props.capitals = (flags & 0x60) != 0;
  props.hidden = (flags & 0x80) != 0;
  // Records may be cut short after any byte, so the size is read only when at least 7 bytes are
  // stored.
  if (cb > 6)
    props.half_points = page[at + 1 + 6];
  return props;
}

// The character runs of every formatting page, sorted by start; empty for Word 1.x files.
std::vector<CharRun> char_runs(const formats::ByteReader& file,
                               const formats::Word2Header& header) {
  std::vector<CharRun> runs;
  if (file.size() < 166 || header.nfib != formats::kWord2NFib || header.cb_plcfbte_chpx < 10)
    return runs;
  // The table holds n + 1 offsets of 4 bytes, then n page numbers of 2 bytes, 6n + 4 bytes in all.
  // A length of 16 gives n = 2, with the page numbers starting 12 bytes in.
  const std::uint64_t n = (header.cb_plcfbte_chpx - 4u) / 6u;
  const std::uint64_t numbers = std::uint64_t{header.fc_plcfbte_chpx} + 4 * (n + 1);
  for (std::uint64_t i = 0; i < n; ++i) {
    auto number = file.u16(numbers + 2 * i);
    if (!number)
      break;
    // A page outside the file loses only its own runs, while an unreadable page number above ends
    // the loop, as the later ones lie further on.
    auto page = file.bytes(std::uint64_t{*number} * kPageSize, kPageSize);
    if (!page)
      continue;
    const formats::ByteReader fkp(*page);
    const std::uint8_t crun = (*page)[kPageSize - 1];
    if (crun > kMaxCrun)
      continue;
    for (std::uint8_t k = 0; k < crun; ++k) {
      CharRun run;
      // These reads cannot fail: with crun at most 101 the last offset ends at byte 408 of the
      // 512-byte page.
      run.start = *fkp.u32(4u * k);
      run.end = *fkp.u32(4u * (k + 1));
      run.props = chpx_props(*page, (*page)[4u * (crun + 1u) + k]);
      runs.push_back(run);
    }
  }
  // word2_run_props searches by start and needs this order. Stability keeps runs with equal starts
  // in page order, so the last of them wins there.
  std::stable_sort(runs.begin(), runs.end(),
                   [](const CharRun& a, const CharRun& b) { return a.start < b.start; });
  return runs;
}

// The properties at a file offset, and the offset up to which they stay the same.
struct PropsAt {
  CharProps props;
  std::uint64_t until = UINT64_MAX;
};

// The last run starting at or before the offset decides, if it reaches that far. With runs 100 to
// 110 and 120 to 130, offset 105 gets the first run's properties until 110, and offset 115 gets
// defaults until 120. The next start also bounds the stretch, because an overlapping later run
// takes over there.
PropsAt word2_run_props(const std::vector<CharRun>& runs, std::uint64_t offset) {
  auto after = std::upper_bound(runs.begin(), runs.end(), offset,
                                [](std::uint64_t o, const CharRun& r) { return o < r.start; });
  const std::uint64_t next = after == runs.end() ? UINT64_MAX : after->start;
  if (after == runs.begin())
    return {{}, next};
  const CharRun& run = *(after - 1);
  if (offset < run.end)
    return {run.props, std::min<std::uint64_t>(run.end, next)};
  return {{}, next};
}

bool is_plain_ascii(std::uint8_t b) {
  return b >= 32 && b < 127;
}

// The UTF-8 of each windows-1252 byte, plain and upper-cased (which may be longer).
struct CharTable {
  std::array<std::string, 256> plain;
  std::array<std::string, 256> upper;
};

const CharTable& char_table() {
  static const CharTable table = [] {
    CharTable t;
    for (unsigned b = 0; b < 256; ++b) {
      const std::uint8_t byte = static_cast<std::uint8_t>(b);
      t.plain[b] = formats::decode(formats::Encoding::Windows1252, {&byte, 1});
      // The plain form stands in wherever the conversion below fails.
      t.upper[b] = t.plain[b];
      UChar in[2];
      std::int32_t in_length = 0;
      UErrorCode error = U_ZERO_ERROR;
      u_strFromUTF8(in, 2, &in_length, t.plain[b].data(),
                    static_cast<std::int32_t>(t.plain[b].size()), &error);
      // Upper-casing can lengthen the text, as sharp s becomes SS, hence more room than the input
      // needs.
      UChar out[8];
      const std::int32_t out_length =
          U_SUCCESS(error) ? u_strToUpper(out, 8, in, in_length, "", &error) : 0;
      if (U_SUCCESS(error) && out_length > 0 && out_length <= 8) {
        t.upper[b] = vemra::utf16_to_utf8(std::u16string_view(
            reinterpret_cast<const char16_t*>(out), static_cast<std::size_t>(out_length)));
      }
    }
    return t;
  }();
  return table;
}

// Gathers output in stages: runs become a paragraph, paragraphs become cells of the open row, rows
// become a table, and tables and paragraphs become blocks. Each step empties the stage it takes
// from, so the caller's order of calls sets the order in the document.
class Builder {
public:
  void append(std::string_view text, const CharProps& props) {
    const float size = props.half_points == 0 ? 12.0f : props.half_points * 0.5f;
    if (!runs_.empty()) {
      Run& last = runs_.back();
      // Capitals and hidden are not compared: the caller has already applied them to the text, so
      // a difference there needs no new run.
      if (last.bold == props.bold && last.italic == props.italic && last.strike == props.strike &&
          last.size == size) {
        last.text.append(text);
        return;
      }
    }
    Run run;
    run.text = std::string(text);
    run.font = "Times New Roman";
    run.size = size;
    run.bold = props.bold;
    run.italic = props.italic;
    run.strike = props.strike;
    runs_.push_back(std::move(run));
  }

  Paragraph take_paragraph() {
    Paragraph paragraph;
    paragraph.runs = std::move(runs_);
    runs_.clear();
    return paragraph;
  }
  bool has_runs() const { return !runs_.empty(); }

  void add_cell(Paragraph paragraph) {
    TableCell cell;
    cell.blocks.emplace_back(std::move(paragraph));
    row_.push_back(std::move(cell));
  }
  void close_row() {
    if (!row_.empty()) {
      rows_.push_back(std::move(row_));
      row_.clear();
    }
  }
  bool row_has_cells() const { return !row_.empty(); }
  // The rows gathered so far as one Table block.
  void put_table() {
    if (rows_.empty())
      return;
    Table table;
    table.rows = std::move(rows_);
    rows_.clear();
    table.borders = true;
    blocks_.emplace_back(std::move(table));
  }
  void put(Block block) { blocks_.push_back(std::move(block)); }
  // Call this last, since it moves the blocks out of the builder.
  std::vector<Block> take_blocks() { return std::move(blocks_); }

private:
  std::vector<Run> runs_;
  std::vector<TableCell> row_;
  std::vector<std::vector<TableCell>> rows_;
  std::vector<Block> blocks_;
};

} // namespace

// Works in two passes: the pieces are first joined into one byte string with a file offset per
// byte, then that string is walked once, with control bytes driving the Builder and other bytes
// becoming text.
vemra::expected<Document, RenderError> render_word2(std::span<const std::uint8_t> bytes,
                                                    const RenderOptions& options) {
  (void)options;
  const formats::ByteReader file(bytes);
  auto flags = formats::word2_flags(file);
  if (!flags)
    return vemra::unexpected(RenderError::unreadable(std::string(kHeaderDamaged)));
  // Tested before the full header is read, so an encrypted file is reported as protected even if
  // the rest of its header would not parse.
  if (*flags & formats::kWord2FlagEncrypted)
    return vemra::unexpected(RenderError::password_protected());
  auto header = formats::read_word2_header(file);
  if (!header)
    return vemra::unexpected(RenderError::unreadable(std::string(kHeaderDamaged)));

  const auto pieces = formats::word2_text_pieces(file, *header, kWord2MaxChars);
  if (!pieces)
    return vemra::unexpected(RenderError::unreadable(std::string(kHeaderDamaged)));
  const std::vector<CharRun> runs = char_runs(file, *header);

  // The text as bytes with the offsets they were read from.
  std::vector<std::uint8_t> text;
  // Formatting runs are keyed by file offset, and pieces need not follow file order, so a position
  // in the text alone cannot find its properties.
  std::vector<std::uint64_t> offsets;
  std::uint64_t total = 0;
  for (const formats::Word2Piece& piece : *pieces)
    total += piece.length;
  text.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(total, kWord2MaxChars)));
  offsets.reserve(text.capacity());
  for (const formats::Word2Piece& piece : *pieces) {
    for (std::uint64_t i = 0; i < piece.length && text.size() < kWord2MaxChars; ++i) {
      const std::uint64_t at = piece.fc + i;
      // Bytes a piece claims beyond the end of the file are left out.
      if (at >= file.size())
        continue;
      text.push_back(bytes[static_cast<std::size_t>(at)]);
      offsets.push_back(at);
    }
  }
  const bool cut = text.size() >= kWord2MaxChars;

  const CharTable& chars = char_table();
  Builder out;
  std::vector<bool> fields; // open fields, true while in their code
  // The number of true entries in `fields`. Text shows only at 0, so the result of a field nested
  // in another's code stays hidden: opening both gives 2, the inner separator 1, and the outer
  // separator 0.
  std::size_t in_code = 0;
  // A paragraph or page break outside a table puts the table before it out first.
  const auto put_paragraph = [&out](Paragraph paragraph) {
    out.close_row();
    out.put_table();
    out.put(std::move(paragraph));
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::uint8_t b = text[i];
    if (b == 19) {
      fields.push_back(true);
      ++in_code;
      continue;
    }
    // Only the first separator of a field counts; a repeated or stray one must not lower the count
    // again.
    if (b == 20) {
      if (!fields.empty() && fields.back()) {
        fields.back() = false;
        --in_code;
      }
      continue;
    }
    if (b == 21) {
      if (!fields.empty()) {
        // A field that ends without a separator is still in its code, so its share of the count is
        // given back here.
        if (fields.back())
          --in_code;
        fields.pop_back();
      }
      continue;
    }
    if (in_code > 0)
      continue;
    const PropsAt at = runs.empty() ? PropsAt{} : word2_run_props(runs, offsets[i]);
    const CharProps& props = at.props;
    if (is_plain_ascii(b) && !props.hidden && !props.capitals) {
      // A stretch of plain characters read one after the other under the same properties.
      std::size_t end = i + 1;
      // The stretch also stops where offsets jump, at a piece boundary, because `until` says
      // nothing about bytes elsewhere in the file.
      while (end < text.size() && is_plain_ascii(text[end]) &&
             offsets[end] == offsets[end - 1] + 1 && offsets[end] < at.until)
        ++end;
      out.append(std::string_view(reinterpret_cast<const char*>(text.data()) + i, end - i), props);
      // The loop's own increment then moves to the first byte after the stretch.
      i = end - 1;
      continue;
    }
    switch (b) {
    case 1:
      if (!props.hidden)
        out.append("\u25A1", props);
      break;
    case 7:
      out.add_cell(out.take_paragraph());
      break;
    case 9:
      out.append("\t", props);
      break;
    case 11:
      out.append("\n", props);
      break;
    case 12:
      // The table before the break comes first; the cells of an open row stay pending.
      out.put_table();
      if (out.has_runs())
        out.put(out.take_paragraph());
      out.put(PageBreak{});
      break;
    // 13 alone ends a paragraph, and 13 then 7 ends a cell or a row. A, 13, 7, B, 13, 7, 13, 7
    // makes cells A and B, and the last pair, empty with cells waiting, closes the row. An empty
    // pair before any cell is an empty first cell.
    case 13: {
      if (i + 1 < text.size() && text[i + 1] == 10)
        ++i;
      Paragraph paragraph = out.take_paragraph();
      if (i + 1 < text.size() && text[i + 1] == 7) {
        ++i;
        if (paragraph.runs.empty() && out.row_has_cells()) {
          out.close_row();
        } else {
          out.add_cell(std::move(paragraph));
        }
      } else {
        put_paragraph(std::move(paragraph));
      }
      break;
    }
    case 30:
      if (!props.hidden)
        out.append("\u2011", props);
      break;
    default:
      // Leftover control bytes are dropped. What remains is bytes from 127 up and capitals, which
      // need the table.
      if (b >= 32 && !props.hidden)
        out.append(props.capitals ? chars.upper[b] : chars.plain[b], props);
      break;
    }
  }
  // Text may end without a final mark: an open row is closed and its table put out before any
  // leftover runs become the last paragraph.
  out.close_row();
  out.put_table();
  if (out.has_runs())
    out.put(out.take_paragraph());

  Document document;
  document.content = out.take_blocks();
  document.notes.emplace_back(kWord2Note);
  if (cut)
    document.notes.emplace_back(kLongFileNote);
  return document;
}

} // namespace vemra::render
