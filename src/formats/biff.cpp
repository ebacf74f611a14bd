// BIFF records, strings, the shared string table, the globals pass and the worksheet walk.
#include "formats/biff.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "base/deadline.h"
#include "base/utf8.h"
#include "formats/code_pages.h"
#include "formats/text_decoding.h"

namespace vemra::formats {

namespace {

// Decodes a workbook's binary record stream in two stages. read_xls_workbook reads the globals
// into an XlsWorkbook: fonts, formats, sheet positions, shared strings. walk_xls_sheet then takes
// that book and one sheet position and reports cells to a visitor through sheet_record. Both draw
// records from BiffRecordReader and track BOF/EOF nesting so that embedded substreams are ignored.
// The globals have to be read first, because the walk needs the book's BIFF version, code page and
// decoder to read strings. Shared-string cells carry only an index, which the walk does not look
// up.
constexpr std::uint64_t kRecordHeaderSize = 4;
constexpr std::uint8_t kStringWide = 0x01;     // option byte: 16-bit characters
constexpr std::uint8_t kStringExtended = 0x04; // option byte: extended data follows
constexpr std::uint8_t kStringRich = 0x08;     // option byte: rich-text runs follow

// Each byte one character U+0000 to U+00FF; runs of ASCII, most of any workbook's text, are
// copied as they stand.
void append_latin1(std::string& out, Bytes bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    std::size_t ascii_end = i;
    // Bytes below 0x80 are already valid UTF-8, so a whole run can go out in one append.
    while (ascii_end < bytes.size() && bytes[ascii_end] < 0x80)
      ++ascii_end;
    out.append(reinterpret_cast<const char*>(bytes.data() + i), ascii_end - i);
    if (ascii_end < bytes.size()) {
      // A byte from 0x80 up becomes a two-byte sequence: 0xE9 is appended as 0xC3 0xA9.
      append_utf8(out, bytes[ascii_end]);
      ++ascii_end;
    }
    i = ascii_end;
  }
}

// A string's character count: one byte or two at `offset`, as the record says.
std::optional<std::uint64_t> string_count(const ByteReader& r, std::uint64_t offset,
                                          int count_width) {
  if (count_width == 1)
    return r.u8(offset);
  // Any width but 1 reads two bytes, while callers advance by count_width itself, so only 1 and 2
  // keep the two in step.
  return r.u16(offset);
}

// The narrow form holds the low byte of each 16-bit character, so it is widened as Latin-1 and the
// workbook's code page plays no part.
void append_units(std::string& out, Bytes bytes, bool wide) {
  if (wide) {
    out += utf16le_to_utf8(bytes);
  } else {
    append_latin1(out, bytes);
  }
}

} // namespace

// Yields a record only when its header and full body fit in the stream. The body is a view into
// the stream, not a copy, so the stream must outlive it. A length of zero is valid and gives an
// empty body.
std::optional<BiffRecord> BiffRecordReader::peek() const {
  auto type = stream_.u16(pos_);
  auto length = stream_.u16(pos_ + 2);
  if (!type || !length)
    return std::nullopt;
  auto body = stream_.bytes(pos_ + kRecordHeaderSize, *length);
  if (!body)
    return std::nullopt;
  return BiffRecord{*type, *body, pos_};
}

// Moves only past a whole record, so once one is cut short every later call also returns none. A
// record at 100 with a 20-byte body moves the position to 124.
std::optional<BiffRecord> BiffRecordReader::next() {
  auto record = peek();
  if (record)
    pos_ += kRecordHeaderSize + record->body.size();
  return record;
}

// The parts lie in a fixed order: count, option byte, run count if rich, extended size if
// extended, characters, then the runs and the extended data. Each optional field shifts what
// follows it, so the order of the two checks matters.
std::optional<XlString> read_xl_string(Bytes body, std::uint64_t offset, int count_width) {
  ByteReader r(body);
  auto counted = string_count(r, offset, count_width);
  if (!counted)
    return std::nullopt;
  const std::uint64_t count = *counted;
  std::uint64_t pos = offset + static_cast<std::uint64_t>(count_width);
  auto options = r.u8(pos);
  if (!options)
    return std::nullopt;
  ++pos;
  std::uint64_t runs = 0;
  std::uint64_t extended = 0;
  if (*options & kStringRich) {
    auto n = r.u16(pos);
    if (!n)
      return std::nullopt;
    runs = *n;
    pos += 2;
  }
  if (*options & kStringExtended) {
    auto n = r.u32(pos);
    if (!n)
      return std::nullopt;
    extended = *n;
    pos += 4;
  }
  bool wide = (*options & kStringWide) != 0;
  // The count is in characters, so the wide form needs twice as many bytes.
  auto chars = r.bytes(pos, wide ? count * 2 : count);
  if (!chars)
    return std::nullopt;
  XlString result;
  append_units(result.text, *chars, wide);
  // Each rich run takes 4 bytes. For offset 0, a two-byte count of 5, narrow, with 2 runs: the
  // characters start at 5 and end at 10, and the end is 18. Only the characters are checked
  // against the body; this sum may lie past it.
  result.end = pos + chars->size() + 4 * runs + extended;
  return result;
}

namespace {

// A position in the chain of SST fragments.
class SstCursor {
public:
  // Keeps a reference to the vector, so the fragments must outlive the cursor.
  explicit SstCursor(const std::vector<Bytes>& fragments) : fragments_(fragments) {}

  // The next byte, passing over exhausted and empty fragments (no option byte is consumed).
  std::optional<std::uint8_t> byte() {
    // A loop rather than one step, because several empty fragments may follow each other. It also
    // lets the two halves of a u16 come from different fragments.
    while (index_ < fragments_.size() && pos_ >= fragments_[index_].size()) {
      ++index_;
      pos_ = 0;
    }
    if (index_ >= fragments_.size())
      return std::nullopt;
    return fragments_[index_][pos_++];
  }
  std::optional<std::uint16_t> u16() {
    auto low = byte();
    if (!low)
      return std::nullopt;
    auto high = byte();
    if (!high)
      return std::nullopt;
    // Low byte first: 0x34 then 0x12 gives 0x1234.
    return static_cast<std::uint16_t>(*low | (*high << 8));
  }
  // Zero means either the end of the chain or a fragment just used up. The subtraction cannot
  // wrap, as no method moves pos_ past the fragment's size.
  std::uint64_t left_in_fragment() const {
    if (index_ >= fragments_.size())
      return 0;
    return fragments_[index_].size() - pos_;
  }
  // The caller must first make sure that n is no more than left_in_fragment(), since this neither
  // checks nor crosses a boundary.
  Bytes take(std::uint64_t n) {
    Bytes out = fragments_[index_].subspan(pos_, n);
    pos_ += n;
    return out;
  }
  // Moves to the start of the next fragment; false when there is none or it is empty.
  bool next_fragment() {
    // The cursor moves even when the answer is false. True guarantees a byte to read, which
    // read_sst_string relies on when it dereferences byte() for the option byte.
    ++index_;
    pos_ = 0;
    return index_ < fragments_.size() && !fragments_[index_].empty();
  }
  // Passes over n bytes along the chain; false when the chain runs out first.
  bool skip(std::uint64_t n) {
    // Rich runs and extended data continue in the next fragment without a fresh option byte, so
    // every byte there counts towards n. Skipping zero bytes succeeds even at the end of the
    // chain.
    while (n > 0) {
      if (index_ >= fragments_.size())
        return false;
      std::uint64_t left = left_in_fragment();
      if (left == 0) {
        ++index_;
        pos_ = 0;
        continue;
      }
      std::uint64_t step = left < n ? left : n;
      pos_ += step;
      n -= step;
    }
    return true;
  }

private:
  const std::vector<Bytes>& fragments_;
  std::size_t index_ = 0;
  std::uint64_t pos_ = 0;
};

// One string of the table, or none when the chain is damaged there.
std::optional<std::string> read_sst_string(SstCursor& cursor) {
  auto count = cursor.u16();
  if (!count)
    return std::nullopt;
  auto options = cursor.byte();
  if (!options)
    return std::nullopt;
  // Runs and extended data come after the characters, so their size is summed here and skipped at
  // the end. With 3 runs and 20 extended bytes, that is 32.
  std::uint64_t skip_after = 0;
  if (*options & kStringRich) {
    auto runs = cursor.u16();
    if (!runs)
      return std::nullopt;
    skip_after += 4 * std::uint64_t{*runs};
  }
  if (*options & kStringExtended) {
    auto low = cursor.u16();
    if (!low)
      return std::nullopt;
    auto high = cursor.u16();
    if (!high)
      return std::nullopt;
    skip_after += std::uint64_t{*low} | (std::uint64_t{*high} << 16);
  }
  // Holds only for the current fragment: the option byte of the next one may switch the same
  // string between narrow and wide.
  std::uint64_t width = (*options & kStringWide) ? 2 : 1;
  std::uint64_t remaining = *count;
  std::string text;
  while (remaining > 0) {
    std::uint64_t left = cursor.left_in_fragment();
    if (left > 0) {
      // Takes only whole characters. A wide string of 10 characters with 8 bytes left takes 4 here
      // and leaves 6 for the next fragment.
      std::uint64_t available = left / width;
      // One byte left over in wide mode is half a character, which counts as damage because
      // characters do not straddle fragments.
      if (available == 0)
        return std::nullopt;
      std::uint64_t n = available < remaining ? available : remaining;
      append_units(text, cursor.take(n * width), width == 2);
      remaining -= n;
      continue;
    }
    // Characters run on into the next CONTINUE, which starts with a fresh option byte; a
    // fragment that holds only that byte is passed over.
    for (;;) {
      if (!cursor.next_fragment())
        return std::nullopt;
      // Only the width bit matters here; the run count and extended size were settled by the
      // string's first option byte.
      width = (*cursor.byte() & kStringWide) ? 2 : 1;
      if (cursor.left_in_fragment() > 0)
        break;
    }
  }
  // The cursor must end exactly at the next string's count. If the chain runs out within the
  // trailing data, the string is given up although its text is complete.
  if (!cursor.skip(skip_after))
    return std::nullopt;
  return text;
}

} // namespace

// Cells refer to strings by position, so reading ends at the first string that fails: leaving it
// out and going on would shift every later index.
std::vector<std::string> read_sst(const std::vector<Bytes>& fragments) {
  std::vector<std::string> table;
  SstCursor cursor(fragments);
  auto total_low = cursor.u16();
  auto total_high = cursor.u16();
  auto unique_low = cursor.u16();
  auto unique_high = cursor.u16();
  // The total must be present, as part of the 8-byte header, but only the unique count sets how
  // many strings are read.
  if (!total_low || !total_high || !unique_low || !unique_high)
    return table;
  std::uint32_t unique = static_cast<std::uint32_t>(*unique_low | (*unique_high << 16));
  std::uint32_t n = unique < kMaxSharedStrings ? unique : kMaxSharedStrings;
  // Room for the strings the chain can hold (each takes 3 bytes at least), not for what it claims.
  std::uint64_t chain_bytes = 0;
  for (Bytes fragment : fragments)
    chain_bytes += fragment.size();
  // A table claiming 500000 strings in a 300-byte chain reserves room for 100.
  table.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(n, chain_bytes / 3)));
  DeadlinePoll deadline(256);
  for (std::uint32_t i = 0; i < n; ++i) {
    if (deadline.passed())
      break;
    auto text = read_sst_string(cursor);
    if (!text)
      break;
    table.push_back(std::move(*text));
  }
  return table;
}

// The two low bits are flags: 0x2 marks a 30-bit integer, 0x1 a division by 100. The other 30 bits
// hold the value. 0x134B has both flags set: 4939 >> 2 is 1234, giving 12.34.
double decode_rk(std::uint32_t value) {
  double number = 0;
  if (value & 0x2) {
    // The cast to signed comes before the shift so that the sign is kept: 0xFFFFFFFE gives -1.
    number = static_cast<double>(static_cast<std::int32_t>(value) >> 2);
  } else {
    // Without the integer flag, the 30 bits are the top of a double whose low 34 bits are zero:
    // 0x3FF00000 gives 1.0.
    std::uint64_t bits = std::uint64_t{value & 0xFFFFFFFCu} << 32;
    number = std::bit_cast<double>(bits);
  }
  if (value & 0x1)
    number /= 100;
  return number;
}

namespace {

// An 8-bit or BIFF8 string at `offset` of a body, with the count width given.
std::optional<std::string> record_string(const XlsWorkbook& book, Bytes body, std::uint64_t offset,
                                         int count_width) {
  if (book.biff8) {
    auto s = read_xl_string(body, offset, count_width);
    if (!s)
      return std::nullopt;
    return std::move(s->text);
  }
  ByteReader r(body);
  auto counted = string_count(r, offset, count_width);
  if (!counted)
    return std::nullopt;
  // Before BIFF8 there is no option byte: the count is in bytes and the characters follow it
  // directly.
  const std::uint64_t count = *counted;
  auto bytes = r.bytes(offset + static_cast<std::uint64_t>(count_width), count);
  if (!bytes)
    return std::nullopt;
  return decode_marked_or_code_page(*bytes, book.code_page, book.decode_8bit);
}

// XFs name fonts by position, so a record too short for some fields is still added, with defaults
// for those, to keep later fonts at their index.
void read_font(XlsWorkbook& book, const ByteReader& r) {
  if (book.fonts.size() >= kMaxXlsIndexedEntries)
    return;
  XlsFont font;
  if (auto grbit = r.u16(2))
    font.italic = (*grbit & 0x02) != 0;
  if (auto color = r.u16(4))
    font.color_index = *color;
  if (auto weight = r.u16(6))
    font.bold = *weight >= 700;
  book.fonts.push_back(font);
}

void read_xf(XlsWorkbook& book, const ByteReader& r) {
  // Maps the record's 3-bit horizontal alignment to the codes of XlsXf::align. General (0) and
  // fill (4) both become 4, by value type; centre across selection (6) becomes centre; distributed
  // (7) becomes justify.
  static constexpr std::uint8_t kAlign[8] = {4, 0, 1, 2, 4, 3, 1, 3};
  if (book.xfs.size() >= kMaxXlsIndexedEntries)
    return;
  XlsXf xf;
  if (auto a = r.u8(6))
    xf.align = kAlign[*a & 0x7];
  // With 18 bytes present, the reads at 0, 2 and 14 cannot fail, hence the plain dereferences. The
  // fill colour at 18 lies beyond that and is tested by itself. Other records give only font,
  // format and alignment.
  if (book.biff8 && r.size() >= 18) {
    xf.font = *r.u16(0);
    xf.format = *r.u16(2);
    // The fill pattern is the top 6 bits of this field, and 1 is a solid fill.
    xf.solid = (*r.u32(14) >> 26) == 1;
    // The low 7 bits are the foreground colour index: 0x20C1 gives 65.
    if (auto fill = r.u16(18))
      xf.fill_color = static_cast<std::uint16_t>(*fill & 0x7F);
  } else {
    xf.font = r.u16(0).value_or(0);
    xf.format = r.u16(2).value_or(0);
  }
  book.xfs.push_back(xf);
}

// `kept` counts the visible and the hidden worksheets listed so far.
void read_boundsheet(XlsWorkbook& book, Bytes body, std::array<std::size_t, 2>& kept) {
  ByteReader r(body);
  if (r.size() < 6)
    return;
  const bool hidden = *r.u8(4) != 0;
  // Byte 5 is the sheet type, with 0 for a worksheet. The bool picks the counter, 0 for visible
  // and 1 for hidden, so many hidden sheets cannot crowd out visible ones.
  if (*r.u8(5) != 0 || kept[hidden] >= kMaxXlsSheets)
    return;
  auto name = record_string(book, body, 6, 1);
  if (!name)
    return;
  XlsSheetEntry entry;
  entry.name = std::move(*name);
  entry.position = *r.u32(0);
  entry.hidden = hidden;
  book.sheets.push_back(std::move(entry));
  ++kept[hidden];
}

void read_palette(XlsWorkbook& book, const ByteReader& r) {
  // A later PALETTE replaces an earlier one instead of adding to it.
  book.palette.clear();
  std::uint16_t count = r.u16(0).value_or(0);
  for (std::uint64_t i = 0; i < count; ++i) {
    // Entries are 4 bytes apart and the fourth byte is unused. A count larger than the body holds
    // ends at the first entry that does not fit.
    auto rgb = r.bytes(2 + 4 * i, 3);
    if (!rgb)
      break;
    book.palette.push_back({(*rgb)[0], (*rgb)[1], (*rgb)[2]});
  }
}

void read_format(XlsWorkbook& book, Bytes body) {
  ByteReader r(body);
  std::uint16_t id = r.u16(0).value_or(0xFFFF);
  // A BIFF5 record too short for its length byte holds the empty code.
  auto code = !book.biff8 && r.size() < 3 ? std::optional<std::string>(std::string())
                                          : record_string(book, body, 2, book.biff8 ? 2 : 1);
  // A repeated id replaces the earlier code; a body too short for an id is filed under 0xFFFF.
  if (code)
    book.formats[id] = std::move(*code);
}

} // namespace

vemra::expected<XlsWorkbook, XlsError> read_xls_workbook(Bytes stream,
                                                         CodePageDecoder decode_8bit) {
  BiffRecordReader records(stream, 0);
  auto first = records.next();
  if (!first)
    return vemra::unexpected(XlsError::Damaged);
  if (first->type == biff::kBofBiff2 || first->type == biff::kBofBiff3 ||
      first->type == biff::kBofBiff4) {
    return vemra::unexpected(XlsError::Unsupported);
  }
  if (first->type != biff::kBof)
    return vemra::unexpected(XlsError::NotWorkbook);
  auto version = ByteReader(first->body).u16(0);
  if (!version || *version < biff::kVersionBiff5)
    return vemra::unexpected(XlsError::Unsupported);
  XlsWorkbook book;
  book.biff8 = *version >= biff::kVersionBiff8;
  book.decode_8bit = std::move(decode_8bit);

  // Starts at 1 because the globals' own BOF has already been read.
  std::uint32_t depth = 1;
  std::array<std::size_t, 2> kept_sheets{};
  DeadlinePoll deadline;
  while (auto record = records.next()) {
    // Passing the deadline is not an error: the workbook is returned with what was read so far.
    if (deadline.passed())
      break;
    if (record->type == biff::kBof) {
      ++depth;
      continue;
    }
    if (record->type == biff::kEof) {
      if (--depth == 0)
        break;
      continue;
    }
    if (depth != 1)
      continue;
    ByteReader r(record->body);
    switch (record->type) {
    case biff::kDateMode:
      if (auto v = r.u16(0))
        book.date1904 = *v == 1;
      break;
    case biff::kFilePass:
      return vemra::unexpected(XlsError::Encrypted);
    case biff::kFont:
      read_font(book, r);
      break;
    case biff::kCodePage:
      // Names and format codes in BIFF5 are decoded as their records arrive, so this page affects
      // only those after it, and the sheets walked later.
      book.code_page = r.u16(0).value_or(1252);
      break;
    case biff::kBoundSheet:
      read_boundsheet(book, record->body, kept_sheets);
      break;
    case biff::kPalette:
      read_palette(book, r);
      break;
    case biff::kXf:
      read_xf(book, r);
      break;
    case biff::kFormat:
      read_format(book, record->body);
      break;
    case biff::kSst: {
      std::vector<Bytes> fragments{record->body};
      // Peeks first, so that the record that ends the CONTINUE run is left for the main loop.
      while (auto next = records.peek()) {
        if (next->type != biff::kContinue)
          break;
        fragments.push_back(next->body);
        records.next();
      }
      book.shared_strings = read_sst(fragments);
      break;
    }
    default:
      break;
    }
  }
  book.globals_end = records.position();
  return book;
}

namespace {

// Where a formula with a text result sits, kept until the STRING record with its text arrives.
struct PendingFormula {
  std::uint16_t row = 0, col = 0, xf = 0;
};

// Cell records share this start: row, column and XF, two bytes each. Fields missing from a short
// body become 0, and the kind stays Blank until the caller sets it.
XlsCell cell_at(const ByteReader& r, std::uint16_t type) {
  XlsCell cell;
  cell.row = r.u16(0).value_or(0);
  cell.col = r.u16(2).value_or(0);
  cell.xf = r.u16(4).value_or(0);
  cell.record_type = type;
  return cell;
}

// Marked as FORMULA although the text came from a STRING record, so that the visitor sees it as a
// formula result.
XlsCell text_cell(PendingFormula at, std::string text) {
  XlsCell cell;
  cell.row = at.row;
  cell.col = at.col;
  cell.xf = at.xf;
  cell.record_type = biff::kFormula;
  cell.kind = XlsValueKind::Text;
  cell.text = std::move(text);
  return cell;
}

std::uint16_t column_plus(std::uint16_t first, std::uint64_t i) {
  // Added in 64 bits and held at the last 16-bit column, so it cannot wrap to the left edge: 65530
  // + 10 gives 65535.
  std::uint64_t c = first + i;
  return static_cast<std::uint16_t>(c > 0xFFFF ? 0xFFFF : c);
}

// Handles one cell record; false when the visitor asked to stop.
bool sheet_record(const XlsWorkbook& book, const BiffRecord& record, XlsSheetVisitor& visitor,
                  std::optional<PendingFormula>& pending) {
  ByteReader r(record.body);
  switch (record.type) {
  case biff::kFormula: {
    if (r.size() < 14)
      return true;
    XlsCell cell = cell_at(r, record.type);
    // The 8 result bytes at 6 are a double unless their top two are 0xFFFF, a pattern that marks a
    // special result. Byte 6 then gives its type and byte 8 its value.
    if (*r.u16(12) == 0xFFFF) {
      switch (*r.u8(6)) {
      case 0:
        // Nothing is reported yet: walk_xls_sheet sends this cell once it has the text or knows
        // that none is coming.
        pending = PendingFormula{cell.row, cell.col, cell.xf};
        return true;
      case 1:
        cell.kind = XlsValueKind::Bool;
        cell.boolean = *r.u8(8) != 0;
        break;
      case 2:
        cell.kind = XlsValueKind::Error;
        cell.error = *r.u8(8);
        break;
      default:
        // Other types, such as the empty string, need no STRING record and are reported at once
        // with empty text.
        cell.kind = XlsValueKind::Text;
        break;
      }
    } else {
      cell.kind = XlsValueKind::Number;
      cell.number = std::bit_cast<double>(*r.u64(6));
    }
    return visitor.cell(cell);
  }
  case biff::kColInfo:
    if (r.size() < 6)
      return true;
    return visitor.column_info(*r.u16(0), *r.u16(2), *r.u16(4));
  case biff::kMulRk: {
    std::uint16_t first = r.u16(2).value_or(0);
    // The 6 bytes taken off are row, first column and the trailing last column. Three cells make
    // 24 bytes: (24 - 6) / 6 = 3, with the last RK at 18 to 21. The last column is not read, as
    // the size gives the count.
    std::uint64_t n = r.size() >= 6 ? (r.size() - 6) / 6 : 0;
    for (std::uint64_t i = 0; i < n; ++i) {
      XlsCell cell = cell_at(r, record.type);
      cell.col = column_plus(first, i);
      cell.xf = *r.u16(4 + 6 * i);
      cell.kind = XlsValueKind::Number;
      cell.number = decode_rk(*r.u32(6 + 6 * i));
      if (!visitor.cell(cell))
        return false;
    }
    return true;
  }
  case biff::kMulBlank: {
    std::uint16_t first = r.u16(2).value_or(0);
    // As for MULRK, but with 2 bytes of XF per cell: a 12-byte body holds 3 cells.
    std::uint64_t n = r.size() >= 6 ? (r.size() - 6) / 2 : 0;
    for (std::uint64_t i = 0; i < n; ++i) {
      XlsCell cell = cell_at(r, record.type);
      cell.col = column_plus(first, i);
      cell.xf = *r.u16(4 + 2 * i);
      if (!visitor.cell(cell))
        return false;
    }
    return true;
  }
  case biff::kMergedCells: {
    std::uint16_t count = r.u16(0).value_or(0);
    for (std::uint64_t i = 0; i < count; ++i) {
      std::uint64_t at = 2 + 8 * i;
      if (!r.has(at, 8))
        break;
      std::uint16_t fr = *r.u16(at), lr = *r.u16(at + 2), fc = *r.u16(at + 4), lc = *r.u16(at + 6);
      // A reversed range is dropped by itself and the ones after it are still reported, so the
      // visitor always gets first <= last.
      if (lr < fr || lc < fc)
        continue;
      if (!visitor.merged(fr, lr, fc, lc))
        return false;
    }
    return true;
  }
  case biff::kLabelSst: {
    XlsCell cell = cell_at(r, record.type);
    cell.kind = XlsValueKind::SharedString;
    auto index = r.u32(6);
    cell.sst_index = index.value_or(0);
    // Tells a record without an index apart from one that names string 0.
    cell.sst_index_missing = !index;
    return visitor.cell(cell);
  }
  case biff::kDimensions:
    // The layout is chosen by body size, not by BIFF version: from 14 bytes up the row bounds are
    // 32-bit, which moves the column bound to 10.
    if (r.size() >= 14)
      return visitor.dimensions(*r.u32(4), *r.u16(10));
    return visitor.dimensions(r.u16(2).value_or(0), r.u16(6).value_or(0));
  case biff::kBlank:
    return visitor.cell(cell_at(r, record.type));
  case biff::kNumber: {
    if (r.size() < 14)
      return true;
    XlsCell cell = cell_at(r, record.type);
    cell.kind = XlsValueKind::Number;
    cell.number = std::bit_cast<double>(*r.u64(6));
    return visitor.cell(cell);
  }
  case biff::kLabel:
  case biff::kRString: {
    XlsCell cell = cell_at(r, record.type);
    cell.kind = XlsValueKind::Text;
    if (book.biff8) {
      if (auto s = read_xl_string(record.body, 6, 2))
        cell.text = std::move(s->text);
    } else if (auto s = record_string(book, record.body, 6, 2)) {
      cell.text = std::move(*s);
    }
    return visitor.cell(cell);
  }
  case biff::kBoolErr: {
    XlsCell cell = cell_at(r, record.type);
    auto value = r.u8(6);
    auto kind = r.u8(7);
    // The kind byte follows the value byte, so when it is present the value is too and can be
    // dereferenced. Without it the cell counts as a boolean, false if the value is missing as
    // well.
    if (kind && *kind != 0) {
      cell.kind = XlsValueKind::Error;
      cell.error = *value;
    } else {
      cell.kind = XlsValueKind::Bool;
      cell.boolean = value && *value != 0;
    }
    return visitor.cell(cell);
  }
  case biff::kRk: {
    XlsCell cell = cell_at(r, record.type);
    cell.kind = XlsValueKind::Number;
    cell.number = decode_rk(r.size() >= 10 ? *r.u32(6) : 0);
    return visitor.cell(cell);
  }
  default:
    return true;
  }
}

} // namespace

XlsSheetEnd walk_xls_sheet(Bytes stream, const XlsWorkbook& book, std::uint64_t position,
                           XlsSheetVisitor& visitor) {
  // The other overload takes its allowance by reference and counts it down, so it needs a variable
  // of its own.
  std::uint64_t unlimited = UINT64_MAX;
  return walk_xls_sheet(stream, book, position, visitor, unlimited);
}

XlsSheetEnd walk_xls_sheet(Bytes stream, const XlsWorkbook& book, std::uint64_t position,
                           XlsSheetVisitor& visitor, std::uint64_t& bytes_left) {
  BiffRecordReader records(stream, position);
  // Starts at 0, unlike the globals pass, because the sheet's BOF is still to come and raises it
  // to 1.
  std::uint32_t depth = 0;
  std::optional<PendingFormula> pending;
  DeadlinePoll deadline;
  XlsSheetEnd end = XlsSheetEnd::Damaged;
  while (true) {
    auto record = records.next();
    if (!record)
      break; // cut off before the sheet's EOF
    const std::uint64_t cost = kRecordHeaderSize + record->body.size();
    // A record with a 10-byte body costs 14. The test precedes the subtraction, so the allowance
    // cannot wrap below zero, and a record it cannot cover is not charged.
    if (deadline.passed() || cost > bytes_left) {
      end = XlsSheetEnd::Stopped;
      break;
    }
    bytes_left -= cost;
    // Depth first: a BOF or EOF, and any record of a nested substream (a chart inside the sheet),
    // is dealt with before a formula waiting for its STRING, which those records never settle.
    if (record->type == biff::kBof) {
      ++depth;
      continue;
    }
    if (record->type == biff::kEof) {
      // Includes an EOF met before any BOF, where lowering a depth of 0 would wrap.
      if (depth <= 1) {
        end = XlsSheetEnd::Complete;
        break;
      }
      --depth;
      continue;
    }
    if (depth != 1)
      continue;
    if (pending) {
      if (record->type == biff::kString) {
        // An unreadable STRING still settles the formula, with empty text.
        std::string text;
        if (auto s = record_string(book, record->body, 0, 2))
          text = std::move(*s);
        const bool go_on = visitor.cell(text_cell(*pending, std::move(text)));
        pending.reset();
        if (!go_on)
          return XlsSheetEnd::Stopped;
        continue;
      }
      // These may stand between a formula and its STRING, so the formula goes on waiting.
      if (record->type == biff::kContinue || record->type == biff::kArray ||
          record->type == biff::kTable || record->type == biff::kShrFmla) {
        continue;
      }
      // Any other record means that no STRING is coming. The formula is reported first, to keep
      // record order, and cleared first, because the current record may be a FORMULA that sets
      // pending again.
      PendingFormula at = *pending;
      pending.reset();
      if (!visitor.cell(text_cell(at, {})))
        return XlsSheetEnd::Stopped;
    }
    if (!sheet_record(book, *record, visitor, pending) || !visitor.record_end())
      return XlsSheetEnd::Stopped;
  }
  // Reached at the sheet's EOF, a cut stream, the deadline or a spent allowance, so a formula
  // still waiting is not lost. The visitor's answer is ignored because the walk is already over.
  if (pending)
    visitor.cell(text_cell(*pending, {}));
  return end;
}

} // namespace vemra::formats
