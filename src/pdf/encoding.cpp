// WinAnsi, MacRoman and Standard encodings, with the departures simple fonts expect.
#include "pdf/encoding.h"

#include <array>

#include "pdf/glyph_names.h"

namespace vemra::pdf {

namespace {

// Windows-1252 from 0x80 to 0x9F; its five unassigned codes give a bullet, as viewers show them.
constexpr std::array<char16_t, 32> kWinAnsiHigh{
    0x20AC, 0x2022, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x2022, 0x017D, 0x2022, 0x2022, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x2022, 0x017E, 0x0178};

// Mac OS Roman from 0x80 to 0xFF; 0xDB is the currency sign of the older table, 0xF0 (the
// Apple logo) has no character.
constexpr std::array<char16_t, 128> kMacRomanHigh{
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, 0x00E0, 0x00E2, 0x00E4, 0x00E3,
    0x00E5, 0x00E7, 0x00E9, 0x00E8, 0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3,
    0x00F2, 0x00F4, 0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC, 0x2020, 0x00B0, 0x00A2, 0x00A3,
    0x00A7, 0x2022, 0x00B6, 0x00DF, 0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8,
    0x221E, 0x00B1, 0x2264, 0x2265, 0x00A5, 0x00B5, 0x2202, 0x2211, 0x220F, 0x03C0, 0x222B, 0x00AA,
    0x00BA, 0x03A9, 0x00E6, 0x00F8, 0x00BF, 0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB,
    0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5, 0x0152, 0x0153, 0x2013, 0x2014, 0x201C, 0x201D,
    0x2018, 0x2019, 0x00F7, 0x25CA, 0x00FF, 0x0178, 0x2044, 0x00A4, 0x2039, 0x203A, 0xFB01, 0xFB02,
    0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1, 0x00CB, 0x00C8, 0x00CD, 0x00CE,
    0x00CF, 0x00CC, 0x00D3, 0x00D4, 0x0000, 0x00D2, 0x00DA, 0x00DB, 0x00D9, 0x0131, 0x02C6, 0x02DC,
    0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7};

struct StandardCode {
  std::uint8_t code;
  std::string_view glyph;
};

// StandardEncoding's assignments above 0x7F, by glyph name.
constexpr std::array<StandardCode, 55> kStandardHigh{{
    {0xA1, "exclamdown"},
    {0xA2, "cent"},
    {0xA3, "sterling"},
    {0xA4, "fraction"},
    {0xA5, "yen"},
    {0xA6, "florin"},
    {0xA7, "section"},
    {0xA8, "currency"},
    {0xA9, "quotesingle"},
    {0xAA, "quotedblleft"},
    {0xAB, "guillemotleft"},
    {0xAC, "guilsinglleft"},
    {0xAD, "guilsinglright"},
    {0xAE, "fi"},
    {0xAF, "fl"},
    {0xB1, "endash"},
    {0xB2, "dagger"},
    {0xB3, "daggerdbl"},
    {0xB4, "periodcentered"},
    {0xB6, "paragraph"},
    {0xB7, "bullet"},
    {0xB8, "quotesinglbase"},
    {0xB9, "quotedblbase"},
    {0xBA, "quotedblright"},
    {0xBB, "guillemotright"},
    {0xBC, "ellipsis"},
    {0xBD, "perthousand"},
    {0xBF, "questiondown"},
    {0xC1, "grave"},
    {0xC2, "acute"},
    {0xC3, "circumflex"},
    {0xC4, "tilde"},
    {0xC5, "macron"},
    {0xC6, "breve"},
    {0xC7, "dotaccent"},
    {0xC8, "dieresis"},
    {0xCA, "ring"},
    {0xCB, "cedilla"},
    {0xCD, "hungarumlaut"},
    {0xCE, "ogonek"},
    {0xCF, "caron"},
    {0xD0, "emdash"},
    {0xE1, "AE"},
    {0xE3, "ordfeminine"},
    {0xE8, "Lslash"},
    {0xE9, "Oslash"},
    {0xEA, "OE"},
    {0xEB, "ordmasculine"},
    {0xF1, "ae"},
    {0xF5, "dotlessi"},
    {0xF8, "lslash"},
    {0xF9, "oslash"},
    {0xFA, "oe"},
    {0xFB, "germandbls"},
    {0x00, ""},
}};

} // namespace

std::optional<BaseEncoding> encoding_from_name(std::string_view name) {
  if (name == "WinAnsiEncoding")
    return BaseEncoding::WinAnsi;
  if (name == "MacRomanEncoding")
    return BaseEncoding::MacRoman;
  if (name == "StandardEncoding")
    return BaseEncoding::Standard;
  return std::nullopt;
}

std::optional<char32_t> base_encoding_char(BaseEncoding encoding, std::uint8_t b) {
  if (b >= 0x20 && b <= 0x7E) {
    if (encoding == BaseEncoding::Standard && b == 0x27)
      return U'\u2019';
    if (encoding == BaseEncoding::Standard && b == 0x60)
      return U'\u2018';
    return static_cast<char32_t>(b);
  }
  if (b < 0x80)
    return std::nullopt;
  switch (encoding) {
  case BaseEncoding::WinAnsi:
    if (b <= 0x9F)
      return static_cast<char32_t>(kWinAnsiHigh[b - 0x80]);
    if (b == 0xA0)
      return U' ';
    return static_cast<char32_t>(b);
  case BaseEncoding::MacRoman: {
    const char16_t c = kMacRomanHigh[b - 0x80];
    if (c == 0)
      return std::nullopt;
    return static_cast<char32_t>(c);
  }
  case BaseEncoding::Standard:
    for (const StandardCode& s : kStandardHigh) {
      if (s.code == b)
        return glyph_name_to_char(s.glyph);
    }
    return std::nullopt;
  }
  return std::nullopt;
}

} // namespace vemra::pdf
