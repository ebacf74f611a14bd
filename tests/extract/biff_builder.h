// Builds BIFF8 workbook streams record by record for the tests: the globals with their sheet
// list and shared strings, then one substream per sheet, with the sheet positions filled in.
#pragma once

#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "extract/office_bytes.h"

namespace vemra::testing {

inline ByteVector biff_record(std::uint16_t type, const ByteVector& body) {
  ByteVector v;
  add16(v, type);
  add16(v, static_cast<std::uint16_t>(body.size()));
  add_bytes(v, body);
  return v;
}

// A BIFF8 string with a 16-bit count and 8-bit characters.
inline ByteVector xl_string(std::string_view text) {
  ByteVector v;
  add16(v, static_cast<std::uint16_t>(text.size()));
  v.push_back(0);
  add_bytes(v, text);
  return v;
}

inline ByteVector cell_head(std::uint16_t row, std::uint16_t col) {
  ByteVector v;
  add16(v, row);
  add16(v, col);
  add16(v, 0); // XF
  return v;
}
inline ByteVector number_cell(std::uint16_t row, std::uint16_t col, double value) {
  ByteVector v = cell_head(row, col);
  std::uint64_t bits;
  std::memcpy(&bits, &value, 8);
  add32(v, static_cast<std::uint32_t>(bits));
  add32(v, static_cast<std::uint32_t>(bits >> 32));
  return biff_record(0x0203, v);
}
inline ByteVector sst_cell(std::uint16_t row, std::uint16_t col, std::uint32_t index) {
  ByteVector v = cell_head(row, col);
  add32(v, index);
  return biff_record(0x00FD, v);
}
inline ByteVector label_cell(std::uint16_t row, std::uint16_t col, std::string_view text) {
  ByteVector v = cell_head(row, col);
  add_bytes(v, xl_string(text));
  return biff_record(0x0204, v);
}
inline ByteVector bool_cell(std::uint16_t row, std::uint16_t col, std::uint8_t value,
                            std::uint8_t is_error) {
  ByteVector v = cell_head(row, col);
  v.push_back(value);
  v.push_back(is_error);
  return biff_record(0x0205, v);
}
inline ByteVector rk_cell(std::uint16_t row, std::uint16_t col, std::uint32_t rk) {
  ByteVector v = cell_head(row, col);
  add32(v, rk);
  return biff_record(0x027E, v);
}
inline ByteVector blank_cell(std::uint16_t row, std::uint16_t col) {
  return biff_record(0x0201, cell_head(row, col));
}
inline ByteVector string_formula(std::uint16_t row, std::uint16_t col, std::string_view result) {
  ByteVector v = cell_head(row, col);
  v.push_back(0); // string result follows in a STRING record
  for (int i = 0; i < 5; ++i)
    v.push_back(0);
  add16(v, 0xFFFF);
  add16(v, 0);
  add32(v, 0);
  ByteVector out = biff_record(0x0006, v);
  add_bytes(out, biff_record(0x0207, xl_string(result)));
  return out;
}
inline ByteVector dimensions(std::uint32_t rows, std::uint16_t cols) {
  ByteVector v;
  add32(v, 0);
  add32(v, rows);
  add16(v, 0);
  add16(v, cols);
  add16(v, 0);
  return biff_record(0x0200, v);
}

struct BiffSheet {
  std::string name;
  std::vector<ByteVector> records; // the records between the sheet's BOF and EOF
  std::uint8_t visibility = 0;     // 0 visible, 1 hidden, 2 very hidden
  std::uint8_t type = 0;           // 0 worksheet, 2 chart, 1 macro sheet
};

// The globals (BOF, extra records, BOUNDSHEETs, the SST records given, EOF) and the sheets.
inline ByteVector biff_workbook(const std::vector<BiffSheet>& sheets,
                                const std::vector<ByteVector>& sst_records,
                                const std::vector<ByteVector>& extra_globals = {}) {
  auto bof = [](std::uint16_t kind) {
    ByteVector v;
    add16(v, 0x0600);
    add16(v, kind);
    add32(v, 0);
    add32(v, 0);
    add32(v, 0);
    return biff_record(0x0809, v);
  };
  ByteVector out = bof(0x0005);
  for (const ByteVector& r : extra_globals)
    add_bytes(out, r);
  std::vector<std::size_t> position_at;
  for (const BiffSheet& sheet : sheets) {
    ByteVector body;
    add32(body, 0);
    body.push_back(sheet.visibility);
    body.push_back(sheet.type);
    body.push_back(static_cast<std::uint8_t>(sheet.name.size()));
    body.push_back(0);
    add_bytes(body, sheet.name);
    position_at.push_back(out.size() + 4);
    add_bytes(out, biff_record(0x0085, body));
  }
  for (const ByteVector& r : sst_records)
    add_bytes(out, r);
  add_bytes(out, biff_record(0x000A, {}));
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    put32(out, position_at[i], static_cast<std::uint32_t>(out.size()));
    add_bytes(out, bof(0x0010));
    for (const ByteVector& r : sheets[i].records)
      add_bytes(out, r);
    add_bytes(out, biff_record(0x000A, {}));
  }
  return out;
}

// An SST record (and CONTINUE records after it) holding 8-bit strings, split so that no record
// body is longer than `max_body` bytes; a split inside a string's characters starts the
// CONTINUE with an option byte, as Excel writes it.
inline std::vector<ByteVector> sst_records(const std::vector<std::string>& strings,
                                           std::size_t max_body = 8224) {
  std::vector<ByteVector> bodies(1);
  add32(bodies[0], static_cast<std::uint32_t>(strings.size()));
  add32(bodies[0], static_cast<std::uint32_t>(strings.size()));
  for (const std::string& s : strings) {
    if (bodies.back().size() + 3 > max_body)
      bodies.emplace_back();
    add16(bodies.back(), static_cast<std::uint16_t>(s.size()));
    bodies.back().push_back(0);
    std::size_t i = 0;
    while (i < s.size()) {
      if (bodies.back().size() >= max_body) {
        bodies.emplace_back();
        bodies.back().push_back(0); // option byte: 8-bit characters go on
      }
      std::size_t n = std::min(s.size() - i, max_body - bodies.back().size());
      add_bytes(bodies.back(), std::string_view(s).substr(i, n));
      i += n;
    }
  }
  std::vector<ByteVector> records;
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    records.push_back(biff_record(i == 0 ? 0x00FC : 0x003C, bodies[i]));
  }
  return records;
}

// An Excel 5.0/95 (BIFF5) workbook: 8-bit strings stored in the CODEPAGE record's page, one
// sheet of LABEL cells in one row.
inline ByteVector biff5_workbook(std::uint16_t code_page, std::string_view sheet_name,
                                 const std::vector<std::string>& labels) {
  auto bof = [](std::uint16_t kind) {
    ByteVector v;
    add16(v, 0x0500);
    add16(v, kind);
    add32(v, 0);
    return biff_record(0x0809, v);
  };
  ByteVector out = bof(0x0005);
  ByteVector page;
  add16(page, code_page);
  add_bytes(out, biff_record(0x0042, page));
  ByteVector sheet;
  add32(sheet, 0);
  sheet.push_back(0);
  sheet.push_back(0);
  sheet.push_back(static_cast<std::uint8_t>(sheet_name.size()));
  add_bytes(sheet, sheet_name);
  const std::size_t position_at = out.size() + 4;
  add_bytes(out, biff_record(0x0085, sheet));
  add_bytes(out, biff_record(0x000A, {}));
  put32(out, position_at, static_cast<std::uint32_t>(out.size()));
  add_bytes(out, bof(0x0010));
  for (std::size_t col = 0; col < labels.size(); ++col) {
    ByteVector cell = cell_head(0, static_cast<std::uint16_t>(col));
    add16(cell, static_cast<std::uint16_t>(labels[col].size()));
    add_bytes(cell, labels[col]);
    add_bytes(out, biff_record(0x0204, cell));
  }
  add_bytes(out, biff_record(0x000A, {}));
  return out;
}

// ---------------------------------------------------------------------------------------------
// Records of the globals and cells with a cell format, for the preview's tests.

inline ByteVector bof_record(std::uint16_t version, std::uint16_t kind,
                             std::uint16_t type = 0x0809) {
  ByteVector v;
  add16(v, version);
  add16(v, kind);
  add32(v, 0);
  return biff_record(type, v);
}
inline ByteVector eof_record() {
  return biff_record(0x000A, {});
}

inline ByteVector cell_head(std::uint16_t row, std::uint16_t col, std::uint16_t xf) {
  ByteVector v;
  add16(v, row);
  add16(v, col);
  add16(v, xf);
  return v;
}
inline ByteVector number_cell(std::uint16_t row, std::uint16_t col, double value,
                              std::uint16_t xf) {
  ByteVector v = cell_head(row, col, xf);
  std::uint64_t bits;
  std::memcpy(&bits, &value, 8);
  add32(v, static_cast<std::uint32_t>(bits));
  add32(v, static_cast<std::uint32_t>(bits >> 32));
  return biff_record(0x0203, v);
}
// A FONT record: option flags (0x02 italic), colour index, weight (700 bold), name "Arial".
inline ByteVector font_record(std::uint16_t grbit, std::uint16_t color, std::uint16_t weight) {
  ByteVector v;
  add16(v, 200); // height in twips
  add16(v, grbit);
  add16(v, color);
  add16(v, weight);
  add16(v, 0); // escapement
  v.push_back(0);
  v.push_back(0);
  v.push_back(0);
  v.push_back(0);
  v.push_back(5);
  v.push_back(0);
  add_bytes(v, "Arial");
  return biff_record(0x0031, v);
}
// A BIFF8 XF record of 20 bytes: alignment code 0..7, fill pattern 1 (solid) or 0.
inline ByteVector xf_record(std::uint16_t font, std::uint16_t format, std::uint8_t align,
                            bool solid, std::uint8_t fill_color) {
  ByteVector v;
  add16(v, font);
  add16(v, format);
  add16(v, 0x0001); // cell locked
  v.push_back(align);
  v.push_back(0);
  v.push_back(0);
  v.push_back(0);
  add32(v, 0);                       // borders
  add32(v, solid ? (1u << 26) : 0u); // fill pattern in the top six bits
  add16(v, static_cast<std::uint16_t>(fill_color | (65 << 7)));
  return biff_record(0x00E0, v);
}
// A BIFF8 FORMAT record with 8-bit characters.
inline ByteVector format_record(std::uint16_t id, std::string_view code) {
  ByteVector v;
  add16(v, id);
  add_bytes(v, xl_string(code));
  return biff_record(0x041E, v);
}
inline ByteVector palette_record(const std::vector<std::array<std::uint8_t, 3>>& colors) {
  ByteVector v;
  add16(v, static_cast<std::uint16_t>(colors.size()));
  for (const auto& c : colors) {
    v.push_back(c[0]);
    v.push_back(c[1]);
    v.push_back(c[2]);
    v.push_back(0);
  }
  return biff_record(0x0092, v);
}
// MULRK: one row, entries from `first` on, each {XF, RK value}.
inline ByteVector mulrk_record(std::uint16_t row, std::uint16_t first,
                               const std::vector<std::pair<std::uint16_t, std::uint32_t>>& rks) {
  ByteVector v;
  add16(v, row);
  add16(v, first);
  for (const auto& [xf, rk] : rks) {
    add16(v, xf);
    add32(v, rk);
  }
  add16(v, static_cast<std::uint16_t>(first + rks.size() - 1));
  return biff_record(0x00BD, v);
}
// MERGEDCELLS of ranges {first row, last row, first column, last column}.
inline ByteVector merged_cells_record(const std::vector<std::array<std::uint16_t, 4>>& ranges) {
  ByteVector v;
  add16(v, static_cast<std::uint16_t>(ranges.size()));
  for (const auto& r : ranges)
    for (std::uint16_t x : r)
      add16(v, x);
  return biff_record(0x00E5, v);
}
// RSTRING, the rich text of Excel 5.0/95 (and of BIFF8 writers that keep it): the string (8-bit
// bytes in BIFF5, a BIFF8 string otherwise), then the formatting runs.
inline ByteVector rstring_cell(std::uint16_t row, std::uint16_t col, std::string_view text,
                               bool biff8 = true) {
  ByteVector v = cell_head(row, col);
  if (biff8) {
    add_bytes(v, xl_string(text));
  } else {
    add16(v, static_cast<std::uint16_t>(text.size()));
    add_bytes(v, text);
  }
  v.push_back(1); // one run
  v.push_back(0);
  v.push_back(0);
  return biff_record(0x00D6, v);
}
inline ByteVector bool_formula(std::uint16_t row, std::uint16_t col, std::uint8_t kind,
                               std::uint8_t value) {
  ByteVector v = cell_head(row, col);
  v.push_back(kind);
  v.push_back(0);
  v.push_back(value);
  v.push_back(0);
  v.push_back(0);
  v.push_back(0);
  add16(v, 0xFFFF);
  add16(v, 0);
  add32(v, 0);
  return biff_record(0x0006, v);
}

// A BIFF5 workbook in full: CODEPAGE, BOUNDSHEETs with 8-bit names and sheets of the records
// given (8-bit LABEL cells from label5_cell).
inline ByteVector biff5_book(std::uint16_t code_page, const std::vector<BiffSheet>& sheets,
                             const std::vector<ByteVector>& extra_globals = {}) {
  ByteVector out = bof_record(0x0500, 0x0005);
  ByteVector page;
  add16(page, code_page);
  add_bytes(out, biff_record(0x0042, page));
  for (const ByteVector& r : extra_globals)
    add_bytes(out, r);
  std::vector<std::size_t> position_at;
  for (const BiffSheet& sheet : sheets) {
    ByteVector body;
    add32(body, 0);
    body.push_back(sheet.visibility);
    body.push_back(sheet.type);
    body.push_back(static_cast<std::uint8_t>(sheet.name.size()));
    add_bytes(body, sheet.name);
    position_at.push_back(out.size() + 4);
    add_bytes(out, biff_record(0x0085, body));
  }
  add_bytes(out, eof_record());
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    put32(out, position_at[i], static_cast<std::uint32_t>(out.size()));
    add_bytes(out, bof_record(0x0500, 0x0010));
    for (const ByteVector& r : sheets[i].records)
      add_bytes(out, r);
    add_bytes(out, eof_record());
  }
  return out;
}
inline ByteVector label5_cell(std::uint16_t row, std::uint16_t col, std::string_view bytes) {
  ByteVector cell = cell_head(row, col);
  add16(cell, static_cast<std::uint16_t>(bytes.size()));
  add_bytes(cell, bytes);
  return biff_record(0x0204, cell);
}
inline ByteVector format5_record(std::uint16_t id, std::string_view code) {
  ByteVector v;
  add16(v, id);
  v.push_back(static_cast<std::uint8_t>(code.size()));
  add_bytes(v, code);
  return biff_record(0x041E, v);
}

} // namespace vemra::testing
