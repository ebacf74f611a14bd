// Text decoding shared by text extraction and the preview renderers: UTF-8, UTF-16 and the legacy
// encodings of the WHATWG Encoding Standard, addressed by their labels. The legacy mappings come
// from ICU's converters, corrected to the WHATWG indexes where the two disagree. Malformed input
// becomes U+FFFD; nothing here fails.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/utf8.h"

namespace vemra::formats {

// The encodings of the WHATWG Encoding Standard, in its order. EUC-JP and ISO-2022-JP are not
// decoded here: no code page of either code-page table leads to them, and their labels are not
// recognised.
enum class Encoding : std::uint8_t {
  Utf8,
  Ibm866,
  Iso8859_2,
  Iso8859_3,
  Iso8859_4,
  Iso8859_5,
  Iso8859_6,
  Iso8859_7,
  Iso8859_8,
  Iso8859_8I,
  Iso8859_10,
  Iso8859_13,
  Iso8859_14,
  Iso8859_15,
  Iso8859_16,
  Koi8R,
  Koi8U,
  Macintosh,
  Windows874,
  Windows1250,
  Windows1251,
  Windows1252,
  Windows1253,
  Windows1254,
  Windows1255,
  Windows1256,
  Windows1257,
  Windows1258,
  XMacCyrillic,
  Gbk,
  Gb18030,
  Big5,
  ShiftJis,
  EucKr,
  Replacement,
  Utf16Be,
  Utf16Le,
  XUserDefined,
};

// The standard's "get an encoding": ASCII white space trimmed, ASCII case ignored. None for a
// label the standard does not know (and for the labels of EUC-JP and ISO-2022-JP).
std::optional<Encoding> encoding_for_label(std::string_view label);

// The standard's name of the encoding, e.g. "windows-1252", "Shift_JIS", "UTF-16LE".
std::string_view encoding_name(Encoding encoding);

// Decodes the bytes as UTF-8 text by the standard's decoder of the encoding, without looking for
// a byte-order mark: every malformed sequence becomes U+FFFD. A reader thread whose deadline has
// passed gets the text decoded so far (its caller discards it).
std::string decode(Encoding encoding, std::span<const std::uint8_t> bytes);
// The same, appended to `out` (a reader that decodes many short pieces keeps one buffer).
void decode_append(Encoding encoding, std::span<const std::uint8_t> bytes, std::string& out);

// The character of one windows-1252 byte by the standard's table (every byte has one), for the
// Word readers that keep their 8-bit text one character per byte.
char32_t windows1252_char(std::uint8_t byte);

// The text of a plain-text or Markdown file: after a UTF-8, UTF-16LE or UTF-16BE byte-order mark
// the rest in that encoding; otherwise the bytes themselves when they are UTF-8, else windows-1252.
std::string decode_plain_text(std::span<const std::uint8_t> bytes);

} // namespace vemra::formats
