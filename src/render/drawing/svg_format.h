// How both metafile converters write SVG: numbers, colours, escaped text, 8-bit strings and the
// 2×3 matrix product. The output is embedded unchanged in preview pages, so these rules fix it to
// the character: the same picture always gives the same text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "formats/byte_reader.h"

namespace vemra::render {

// The standard SVG namespace written on every root element.
inline constexpr std::string_view kSvgNamespace = "http://www.w3.org/2000/svg";

// A 2×3 affine matrix in the row-vector convention: (x, y) maps to
// (x·m11 + y·m21 + dx, x·m12 + y·m22 + dy).
struct Matrix {
  double m11 = 1, m12 = 0, m21 = 0, m22 = 1, dx = 0, dy = 0;
  bool operator==(const Matrix&) const = default;
};

// The product a·b: the matrix that applies a first and then b.
Matrix concat_matrix(const Matrix& a, const Matrix& b);

// Fixed notation with two decimals (ties to even on the exact stored value), trailing zeros and
// a trailing point removed; a non-finite value gives "0". A negative value keeps its sign even
// when it rounds to zero ("-0").
std::string push_number(double value);
void append_number(std::string& out, double value);

// "#rrggbb" of a colour reference 0x00BBGGRR (the top byte is ignored).
std::string colorref_hex(std::uint32_t colour);

// Element content from a UTF-8 text: control characters and the characters XML 1.0 forbids
// (non-characters such as U+FFFE) are dropped, and " & < > are written as references.
std::string svg_escape_text(std::string_view utf8);

// Each byte as the character of the same code point (ISO-8859-1), as UTF-8; no byte is dropped.
std::string collect_latin1(formats::Bytes bytes);

// Appends ` name="value"`; the value is one the converter built, never text of the file.
void append_attr(std::string& out, std::string_view name, std::string_view value);
// Appends ` name="number"` written by push_number.
void append_attr(std::string& out, std::string_view name, double value);

} // namespace vemra::render
