// Excel 97-2003 workbooks (BIFF8, and the BIFF5/7 layout of Excel 5.0 and 95): the record
// stream, the strings inside records, the shared string table with its CONTINUE records, the
// globals that text extraction and the preview both need, and a walker over one worksheet that
// reports each cell record as it stands. Each side formats cells and words errors its own way.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/expected.h"
#include "formats/byte_reader.h"
#include "formats/code_pages.h"

namespace vemra::formats {

// Record types read here.
namespace biff {
inline constexpr std::uint16_t kFormula = 0x0006;
inline constexpr std::uint16_t kEof = 0x000A;
inline constexpr std::uint16_t kDateMode = 0x0022;
inline constexpr std::uint16_t kFilePass = 0x002F;
inline constexpr std::uint16_t kFont = 0x0031;
inline constexpr std::uint16_t kContinue = 0x003C;
inline constexpr std::uint16_t kCodePage = 0x0042;
inline constexpr std::uint16_t kColInfo = 0x007D;
inline constexpr std::uint16_t kBoundSheet = 0x0085;
inline constexpr std::uint16_t kPalette = 0x0092;
inline constexpr std::uint16_t kMulRk = 0x00BD;
inline constexpr std::uint16_t kMulBlank = 0x00BE;
inline constexpr std::uint16_t kRString = 0x00D6;
inline constexpr std::uint16_t kXf = 0x00E0;
inline constexpr std::uint16_t kMergedCells = 0x00E5;
inline constexpr std::uint16_t kSst = 0x00FC;
inline constexpr std::uint16_t kLabelSst = 0x00FD;
inline constexpr std::uint16_t kDimensions = 0x0200;
inline constexpr std::uint16_t kBlank = 0x0201;
inline constexpr std::uint16_t kNumber = 0x0203;
inline constexpr std::uint16_t kLabel = 0x0204;
inline constexpr std::uint16_t kBoolErr = 0x0205;
inline constexpr std::uint16_t kString = 0x0207;
inline constexpr std::uint16_t kArray = 0x0221;
inline constexpr std::uint16_t kTable = 0x0236;
inline constexpr std::uint16_t kRk = 0x027E;
inline constexpr std::uint16_t kShrFmla = 0x04BC;
inline constexpr std::uint16_t kFormat = 0x041E;
inline constexpr std::uint16_t kBof = 0x0809;
inline constexpr std::uint16_t kBofBiff2 = 0x0009;
inline constexpr std::uint16_t kBofBiff3 = 0x0209;
inline constexpr std::uint16_t kBofBiff4 = 0x0409;
inline constexpr std::uint16_t kVersionBiff5 = 0x0500;
inline constexpr std::uint16_t kVersionBiff8 = 0x0600;
} // namespace biff

// A damaged SST cannot claim more strings than this; later indexes have no string.
inline constexpr std::uint32_t kMaxSharedStrings = 500000;
// Cells name their XF, and XFs their font, by a 16-bit index: entries past this many can never be
// used, so a stream of millions of tiny FONT or XF records costs no more than a real workbook.
inline constexpr std::size_t kMaxXlsIndexedEntries = 65'536;

// One record: its type, its body and the stream offset of its header.
struct BiffRecord {
  std::uint16_t type = 0;
  Bytes body;
  std::uint64_t offset = 0;
};

// Reads records one after another; none once a header or a body would pass the stream's end.
class BiffRecordReader {
public:
  BiffRecordReader(Bytes stream, std::uint64_t position) : stream_(stream), pos_(position) {}
  std::optional<BiffRecord> next();
  std::optional<BiffRecord> peek() const;
  std::uint64_t position() const { return pos_; }

private:
  ByteReader stream_;
  std::uint64_t pos_;
};

// A BIFF8 Unicode string inside one record body.
struct XlString {
  std::string text;
  std::uint64_t end = 0; // after the characters, the rich runs and the extended data
};
// The string at `offset` with a count of `count_width` bytes (1 or 2); none when the count,
// the option byte, the run count, the extended size or the characters pass the body's end.
std::optional<XlString> read_xl_string(Bytes body, std::uint64_t offset, int count_width);

// The shared string table from the SST body and the bodies of the CONTINUE records after it.
// Never fails: a damaged chain ends the table, keeping the complete strings before it.
std::vector<std::string> read_sst(const std::vector<Bytes>& fragments);

struct XlsFont {
  std::uint16_t color_index = 0x7FFF;
  bool bold = false;
  bool italic = false;
};
struct XlsXf {
  std::uint16_t font = 0;
  std::uint16_t format = 0;
  std::uint16_t fill_color = 64;
  std::uint8_t align = 4; // 0 left, 1 centre, 2 right, 3 justify, 4 by value type
  bool solid = false;
};
// The preview shows at most this many worksheets, and text extraction reads no more: the sheet
// list keeps the first this many visible worksheets and the first this many hidden ones, so a
// stream of millions of tiny BOUNDSHEET records costs no more than a real workbook.
inline constexpr std::size_t kMaxXlsSheets = 2000;

// A worksheet of the sheet list. Charts, macro sheets and modules hold no cells that either
// reader shows, so the list leaves them out.
struct XlsSheetEntry {
  std::string name;
  std::uint64_t position = 0; // stream offset of the sheet's BOF record
  bool hidden = false;        // hidden and very hidden alike
};

// What the globals substream holds.
struct XlsWorkbook {
  bool biff8 = false;
  std::uint16_t code_page = 1252;
  // The caller's code-page table, which 8-bit (BIFF5) strings are decoded by; a byte-order mark
  // overrides the page.
  CodePageDecoder decode_8bit;
  bool date1904 = false;
  std::map<std::uint16_t, std::string> formats;
  std::vector<XlsFont> fonts;
  std::vector<XlsXf> xfs;
  std::vector<std::array<std::uint8_t, 3>> palette; // colour indexes 8 upwards
  std::vector<std::string> shared_strings;
  std::vector<XlsSheetEntry> sheets; // worksheets in record order, as kMaxXlsSheets bounds them
  // The stream offset just past the globals' EOF (or where their records stopped): a sheet
  // position before it lies inside the globals and holds no worksheet.
  std::uint64_t globals_end = 0;
};

enum class XlsError {
  Damaged,     // the stream is too short, or its first record is cut
  NotWorkbook, // the first record is no BOF
  Unsupported, // BIFF2, BIFF3 or BIFF4, or a BOF too short or too old
  Encrypted,   // FILEPASS in the globals
};

// Reads the globals substream of a "/Workbook" or "/Book" stream; its 8-bit strings, and those of
// the sheets walked with it, are decoded by `decode_8bit` (each side passes its own table).
vemra::expected<XlsWorkbook, XlsError> read_xls_workbook(Bytes stream, CodePageDecoder decode_8bit);

enum class XlsValueKind { Number, Text, SharedString, Bool, Error, Blank };

// One cell as a record states it.
struct XlsCell {
  std::uint16_t row = 0;
  std::uint16_t col = 0;
  std::uint16_t xf = 0;
  std::uint16_t record_type = 0; // the record it came from (FORMULA for formula results)
  XlsValueKind kind = XlsValueKind::Blank;
  double number = 0;              // Number
  bool boolean = false;           // Bool
  std::uint8_t error = 0;         // Error: the code
  std::string text;               // Text
  std::uint32_t sst_index = 0;    // SharedString: index into the table (may lie beyond it)
  bool sst_index_missing = false; // SharedString: the record was too short for the index
};

// What a worksheet walk reports. Each call returns false to end the walk.
class XlsSheetVisitor {
public:
  virtual ~XlsSheetVisitor() = default;
  virtual bool cell(const XlsCell& cell) = 0;
  virtual bool dimensions(std::uint64_t /*rows*/, std::uint64_t /*cols*/) { return true; }
  virtual bool column_info(std::uint16_t /*first*/, std::uint16_t /*last*/,
                           std::uint16_t /*width*/) {
    return true;
  }
  virtual bool merged(std::uint16_t /*first_row*/, std::uint16_t /*last_row*/,
                      std::uint16_t /*first_col*/, std::uint16_t /*last_col*/) {
    return true;
  }
  // After every record at the sheet's own depth has been reported whole (all the cells of a
  // MULRK, say), except a STRING that gave a formula its text: false ends the walk there.
  virtual bool record_end() { return true; }
};

// How a walk of a worksheet ended.
enum class XlsSheetEnd {
  Complete, // at the sheet's EOF
  Stopped,  // a visitor call returned false, or the reader deadline passed
  Damaged,  // a record passes the stream's end, or the stream ends before the sheet's EOF
};

// Walks the worksheet whose BOF is at `position`: records at depth 1 of its substream, with a
// formula's string result taken from the STRING record after it. Stops at its EOF, at a record
// that passes the stream's end, when a visitor call returns false, or when the reader deadline
// passes.
XlsSheetEnd walk_xls_sheet(Bytes stream, const XlsWorkbook& book, std::uint64_t position,
                           XlsSheetVisitor& visitor);
// The same, where every record read (header and body, at any depth) is taken off `bytes_left`
// first; a record it cannot pay for ends the walk as Stopped. Sheet entries may share one
// position, so several walks sharing one allowance of the stream's length read no more than it.
// The position need not hold a BOF: records before one lie outside the sheet and are passed over.
XlsSheetEnd walk_xls_sheet(Bytes stream, const XlsWorkbook& book, std::uint64_t position,
                           XlsSheetVisitor& visitor, std::uint64_t& bytes_left);

// The number of an RK value.
double decode_rk(std::uint32_t value);

} // namespace vemra::formats
