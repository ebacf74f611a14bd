// The glyph-name table: the names that simple fonts' Differences arrays use in practice.
#include "pdf/glyph_names.h"
#include "base/ascii.h"

#include <array>
#include <cstdint>

namespace vemra::pdf {

namespace {

// Turns a glyph name into one Unicode character, or into nullopt when no rule reads it.
// glyph_name_to_char cuts off the suffix, then tries a single ASCII letter, the uniXXXX form, the
// uXXXX to uXXXXXX form and last an exact search of the constant table. The order matters: a name
// that fits a numeric form is answered there and never reaches the table. Values computed from
// digits pass through scalar, while table values are returned as they stand. The only shared data
// is constant, so calls do not depend on each other.
struct GlyphName {
  std::string_view name;
  char32_t ch;
};

// 43 ASCII names, 62 Latin-1 letters, 77 others: 182 in all. Looked up only while a font loads.
constexpr std::array<GlyphName, 182> kGlyphNames{{
    {"space", 0x20},
    {"exclam", 0x21},
    {"quotedbl", 0x22},
    {"numbersign", 0x23},
    {"dollar", 0x24},
    {"percent", 0x25},
    {"ampersand", 0x26},
    {"quotesingle", 0x27},
    {"parenleft", 0x28},
    {"parenright", 0x29},
    {"asterisk", 0x2A},
    {"plus", 0x2B},
    {"comma", 0x2C},
    {"hyphen", 0x2D},
    {"period", 0x2E},
    {"slash", 0x2F},
    {"zero", 0x30},
    {"one", 0x31},
    {"two", 0x32},
    {"three", 0x33},
    {"four", 0x34},
    {"five", 0x35},
    {"six", 0x36},
    {"seven", 0x37},
    {"eight", 0x38},
    {"nine", 0x39},
    {"colon", 0x3A},
    {"semicolon", 0x3B},
    {"less", 0x3C},
    {"equal", 0x3D},
    {"greater", 0x3E},
    {"question", 0x3F},
    {"at", 0x40},
    {"bracketleft", 0x5B},
    {"backslash", 0x5C},
    {"bracketright", 0x5D},
    {"asciicircum", 0x5E},
    {"underscore", 0x5F},
    {"grave", 0x60},
    {"braceleft", 0x7B},
    {"bar", 0x7C},
    {"braceright", 0x7D},
    {"asciitilde", 0x7E},
    {"Agrave", 0xC0},
    {"Aacute", 0xC1},
    {"Acircumflex", 0xC2},
    {"Atilde", 0xC3},
    {"Adieresis", 0xC4},
    {"Aring", 0xC5},
    {"AE", 0xC6},
    {"Ccedilla", 0xC7},
    {"Egrave", 0xC8},
    {"Eacute", 0xC9},
    {"Ecircumflex", 0xCA},
    {"Edieresis", 0xCB},
    {"Igrave", 0xCC},
    {"Iacute", 0xCD},
    {"Icircumflex", 0xCE},
    {"Idieresis", 0xCF},
    {"Eth", 0xD0},
    {"Ntilde", 0xD1},
    {"Ograve", 0xD2},
    {"Oacute", 0xD3},
    {"Ocircumflex", 0xD4},
    {"Otilde", 0xD5},
    {"Odieresis", 0xD6},
    {"Oslash", 0xD8},
    {"Ugrave", 0xD9},
    {"Uacute", 0xDA},
    {"Ucircumflex", 0xDB},
    {"Udieresis", 0xDC},
    {"Yacute", 0xDD},
    {"Thorn", 0xDE},
    {"germandbls", 0xDF},
    {"agrave", 0xE0},
    {"aacute", 0xE1},
    {"acircumflex", 0xE2},
    {"atilde", 0xE3},
    {"adieresis", 0xE4},
    {"aring", 0xE5},
    {"ae", 0xE6},
    {"ccedilla", 0xE7},
    {"egrave", 0xE8},
    {"eacute", 0xE9},
    {"ecircumflex", 0xEA},
    {"edieresis", 0xEB},
    {"igrave", 0xEC},
    {"iacute", 0xED},
    {"icircumflex", 0xEE},
    {"idieresis", 0xEF},
    {"eth", 0xF0},
    {"ntilde", 0xF1},
    {"ograve", 0xF2},
    {"oacute", 0xF3},
    {"ocircumflex", 0xF4},
    {"otilde", 0xF5},
    {"odieresis", 0xF6},
    {"oslash", 0xF8},
    {"ugrave", 0xF9},
    {"uacute", 0xFA},
    {"ucircumflex", 0xFB},
    {"udieresis", 0xFC},
    {"yacute", 0xFD},
    {"thorn", 0xFE},
    {"ydieresis", 0xFF},
    {"quoteleft", 0x2018},
    {"quoteright", 0x2019},
    {"quotedblleft", 0x201C},
    {"quotedblright", 0x201D},
    {"quotesinglbase", 0x201A},
    {"quotedblbase", 0x201E},
    {"endash", 0x2013},
    {"emdash", 0x2014},
    {"bullet", 0x2022},
    {"ellipsis", 0x2026},
    {"dagger", 0x2020},
    {"daggerdbl", 0x2021},
    {"perthousand", 0x2030},
    {"guilsinglleft", 0x2039},
    {"guilsinglright", 0x203A},
    {"guillemotleft", 0xAB},
    {"guillemotright", 0xBB},
    {"fi", 0xFB01},
    {"fl", 0xFB02},
    {"ff", 0xFB00},
    {"ffi", 0xFB03},
    {"ffl", 0xFB04},
    {"trademark", 0x2122},
    {"copyright", 0xA9},
    {"registered", 0xAE},
    {"degree", 0xB0},
    {"plusminus", 0xB1},
    {"multiply", 0xD7},
    {"divide", 0xF7},
    {"section", 0xA7},
    {"paragraph", 0xB6},
    {"periodcentered", 0xB7},
    {"currency", 0xA4},
    {"cent", 0xA2},
    {"sterling", 0xA3},
    {"yen", 0xA5},
    {"Euro", 0x20AC},
    {"florin", 0x192},
    {"exclamdown", 0xA1},
    {"questiondown", 0xBF},
    {"ordfeminine", 0xAA},
    {"ordmasculine", 0xBA},
    {"mu", 0xB5},
    {"onesuperior", 0xB9},
    {"twosuperior", 0xB2},
    {"threesuperior", 0xB3},
    {"onequarter", 0xBC},
    {"onehalf", 0xBD},
    {"threequarters", 0xBE},
    {"brokenbar", 0xA6},
    {"logicalnot", 0xAC},
    {"macron", 0xAF},
    {"acute", 0xB4},
    {"dieresis", 0xA8},
    {"cedilla", 0xB8},
    {"circumflex", 0x2C6},
    {"tilde", 0x2DC},
    {"caron", 0x2C7},
    {"breve", 0x2D8},
    {"dotaccent", 0x2D9},
    {"ring", 0x2DA},
    {"hungarumlaut", 0x2DD},
    {"ogonek", 0x2DB},
    {"fraction", 0x2044},
    {"minus", 0x2212},
    {"nbspace", 0x20},
    {"sfthyphen", 0xAD},
    {"Ydieresis", 0x178},
    {"OE", 0x152},
    {"oe", 0x153},
    {"Scaron", 0x160},
    {"scaron", 0x161},
    {"Zcaron", 0x17D},
    {"zcaron", 0x17E},
    {"Lslash", 0x141},
    {"lslash", 0x142},
    {"dotlessi", 0x131},
}};

// Lets through only Unicode scalar values: 0x10FFFF passes, while 0x110000 and the surrogates
// 0xD800 to 0xDFFF give nullopt. Both numeric forms end here, since their digits alone can spell
// such values.
std::optional<char32_t> scalar(std::uint32_t v) {
  if (v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF))
    return std::nullopt;
  return static_cast<char32_t>(v);
}

// Four bytes read as a hexadecimal number, a leading plus sign allowed.
std::optional<std::uint32_t> parse_hex4(std::string_view s) {
  // front() needs a non-empty view; the one caller always passes exactly four bytes. The sign uses
  // up one of them, so "+041" leaves three digits and gives 0x41.
  if (s.front() == '+')
    s.remove_prefix(1);
  if (s.empty())
    return std::nullopt;
  std::uint32_t v = 0;
  for (char c : s) {
    const int d = hex_digit_value(c);
    if (d < 0)
      return std::nullopt;
    // Four digits reach at most 0xFFFF, so the sum cannot overflow. For "0041" it runs 0, 0, 4,
    // 65.
    v = v * 16 + static_cast<std::uint32_t>(d);
  }
  return v;
}

} // namespace

std::optional<char32_t> glyph_name_to_char(std::string_view name) {
  // Cutting at the first full stop makes "a.sc" read as "a". A name that starts with one, such as
  // ".notdef", becomes empty and is refused below, which also keeps the later name[0] in bounds.
  if (const auto dot = name.find('.'); dot != std::string_view::npos)
    name = name.substr(0, dot);
  if (name.empty())
    return std::nullopt;
  // The table holds no single letters, so they must be answered here. Another lone character, such
  // as "1", falls through and finds no entry; digits are known by names like "one".
  if (name.size() == 1 &&
      ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'))) {
    return static_cast<char32_t>(name[0]);
  }
  // uniXXXX: decided here, whether or not the digits read.
  if (name.size() >= 7 && name.substr(0, 3) == "uni" &&
      (name.size() == 7 || (static_cast<unsigned char>(name[7]) & 0xC0) != 0x80)) {
    // Only the first four digits count: "uni00410042" gives 0x41 and the rest is ignored.
    const auto v = parse_hex4(name.substr(3, 4));
    if (!v)
      return std::nullopt;
    return scalar(*v);
  }
  // Five to seven bytes mean four to six digits after the "u", so v stays within 0xFFFFFF and
  // cannot overflow. "u1F600" gives 0x1F600.
  if (name[0] == 'u' && name.size() >= 5 && name.size() <= 7) {
    bool all_hex = true;
    std::uint32_t v = 0;
    for (char c : name.substr(1)) {
      const int d = hex_digit_value(c);
      if (d < 0) {
        // Not a failure yet: "ugrave" has a fitting length but stops at "g", and must still reach
        // the table to give 0xF9.
        all_hex = false;
        break;
      }
      v = v * 16 + static_cast<std::uint32_t>(d);
    }
    if (all_hex)
      return scalar(v);
  }
  // A linear, case-sensitive search, so "Eth" and "eth" stay distinct and entries need no sorted
  // order. The first match would win if a name were listed twice.
  for (const GlyphName& g : kGlyphNames) {
    if (g.name == name)
      return g.ch;
  }
  return std::nullopt;
}

} // namespace vemra::pdf
