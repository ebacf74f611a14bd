// The label table of the WHATWG Encoding Standard: every label and the encoding it names, and each
// encoding's own name.
#include <algorithm>
#include <array>

#include "base/ascii.h"
#include "formats/text_decoding.h"

namespace vemra::formats {
namespace {

// Pairs one accepted spelling with the encoding it selects. Many rows can share an encoding:
// "latin1", "l1" and "cp819" all give Windows1252. The view refers to a string literal, so the
// table owns no memory and can be built at compile time.
struct Label {
  // Must be stored in lower case and without surrounding white space, because encoding_for_label
  // trims and lowers the input, then compares it byte for byte with this field.
  std::string_view label;
  // The decoder to use, which may differ from what the label literally says: "iso-8859-9" carries
  // Windows1254 and "gb2312" carries Gbk.
  Encoding encoding;
};

// Sorted by label, so that a lookup is a binary search.
constexpr Label kLabels[] = {
    {"866", Encoding::Ibm866},
    {"ansi_x3.4-1968", Encoding::Windows1252},
    {"arabic", Encoding::Iso8859_6},
    {"ascii", Encoding::Windows1252},
    {"asmo-708", Encoding::Iso8859_6},
    {"big5", Encoding::Big5},
    {"big5-hkscs", Encoding::Big5},
    {"chinese", Encoding::Gbk},
    {"cn-big5", Encoding::Big5},
    {"cp1250", Encoding::Windows1250},
    {"cp1251", Encoding::Windows1251},
    {"cp1252", Encoding::Windows1252},
    {"cp1253", Encoding::Windows1253},
    {"cp1254", Encoding::Windows1254},
    {"cp1255", Encoding::Windows1255},
    {"cp1256", Encoding::Windows1256},
    {"cp1257", Encoding::Windows1257},
    {"cp1258", Encoding::Windows1258},
    {"cp819", Encoding::Windows1252},
    {"cp866", Encoding::Ibm866},
    {"csbig5", Encoding::Big5},
    {"cseuckr", Encoding::EucKr},
    {"csgb2312", Encoding::Gbk},
    {"csibm866", Encoding::Ibm866},
    {"csiso2022kr", Encoding::Replacement},
    {"csiso58gb231280", Encoding::Gbk},
    {"csiso88596e", Encoding::Iso8859_6},
    {"csiso88596i", Encoding::Iso8859_6},
    {"csiso88598e", Encoding::Iso8859_8},
    {"csiso88598i", Encoding::Iso8859_8I},
    {"csisolatin1", Encoding::Windows1252},
    {"csisolatin2", Encoding::Iso8859_2},
    {"csisolatin3", Encoding::Iso8859_3},
    {"csisolatin4", Encoding::Iso8859_4},
    {"csisolatin5", Encoding::Windows1254},
    {"csisolatin6", Encoding::Iso8859_10},
    {"csisolatin9", Encoding::Iso8859_15},
    {"csisolatinarabic", Encoding::Iso8859_6},
    {"csisolatincyrillic", Encoding::Iso8859_5},
    {"csisolatingreek", Encoding::Iso8859_7},
    {"csisolatinhebrew", Encoding::Iso8859_8},
    {"cskoi8r", Encoding::Koi8R},
    {"csksc56011987", Encoding::EucKr},
    {"csmacintosh", Encoding::Macintosh},
    {"csshiftjis", Encoding::ShiftJis},
    {"csunicode", Encoding::Utf16Le},
    {"cyrillic", Encoding::Iso8859_5},
    {"dos-874", Encoding::Windows874},
    {"ecma-114", Encoding::Iso8859_6},
    {"ecma-118", Encoding::Iso8859_7},
    {"elot_928", Encoding::Iso8859_7},
    {"euc-kr", Encoding::EucKr},
    {"gb18030", Encoding::Gb18030},
    {"gb2312", Encoding::Gbk},
    {"gb_2312", Encoding::Gbk},
    {"gb_2312-80", Encoding::Gbk},
    {"gbk", Encoding::Gbk},
    {"greek", Encoding::Iso8859_7},
    {"greek8", Encoding::Iso8859_7},
    {"hebrew", Encoding::Iso8859_8},
    {"hz-gb-2312", Encoding::Replacement},
    {"ibm819", Encoding::Windows1252},
    {"ibm866", Encoding::Ibm866},
    {"iso-10646-ucs-2", Encoding::Utf16Le},
    {"iso-2022-cn", Encoding::Replacement},
    {"iso-2022-cn-ext", Encoding::Replacement},
    {"iso-2022-kr", Encoding::Replacement},
    {"iso-8859-1", Encoding::Windows1252},
    {"iso-8859-10", Encoding::Iso8859_10},
    {"iso-8859-11", Encoding::Windows874},
    {"iso-8859-13", Encoding::Iso8859_13},
    {"iso-8859-14", Encoding::Iso8859_14},
    {"iso-8859-15", Encoding::Iso8859_15},
    {"iso-8859-16", Encoding::Iso8859_16},
    {"iso-8859-2", Encoding::Iso8859_2},
    {"iso-8859-3", Encoding::Iso8859_3},
    {"iso-8859-4", Encoding::Iso8859_4},
    {"iso-8859-5", Encoding::Iso8859_5},
    {"iso-8859-6", Encoding::Iso8859_6},
    {"iso-8859-6-e", Encoding::Iso8859_6},
    {"iso-8859-6-i", Encoding::Iso8859_6},
    {"iso-8859-7", Encoding::Iso8859_7},
    {"iso-8859-8", Encoding::Iso8859_8},
    {"iso-8859-8-e", Encoding::Iso8859_8},
    {"iso-8859-8-i", Encoding::Iso8859_8I},
    {"iso-8859-9", Encoding::Windows1254},
    {"iso-ir-100", Encoding::Windows1252},
    {"iso-ir-101", Encoding::Iso8859_2},
    {"iso-ir-109", Encoding::Iso8859_3},
    {"iso-ir-110", Encoding::Iso8859_4},
    {"iso-ir-126", Encoding::Iso8859_7},
    {"iso-ir-127", Encoding::Iso8859_6},
    {"iso-ir-138", Encoding::Iso8859_8},
    {"iso-ir-144", Encoding::Iso8859_5},
    {"iso-ir-148", Encoding::Windows1254},
    {"iso-ir-149", Encoding::EucKr},
    {"iso-ir-157", Encoding::Iso8859_10},
    {"iso-ir-58", Encoding::Gbk},
    {"iso8859-1", Encoding::Windows1252},
    {"iso8859-10", Encoding::Iso8859_10},
    {"iso8859-11", Encoding::Windows874},
    {"iso8859-13", Encoding::Iso8859_13},
    {"iso8859-14", Encoding::Iso8859_14},
    {"iso8859-15", Encoding::Iso8859_15},
    {"iso8859-2", Encoding::Iso8859_2},
    {"iso8859-3", Encoding::Iso8859_3},
    {"iso8859-4", Encoding::Iso8859_4},
    {"iso8859-5", Encoding::Iso8859_5},
    {"iso8859-6", Encoding::Iso8859_6},
    {"iso8859-7", Encoding::Iso8859_7},
    {"iso8859-8", Encoding::Iso8859_8},
    {"iso8859-9", Encoding::Windows1254},
    {"iso88591", Encoding::Windows1252},
    {"iso885910", Encoding::Iso8859_10},
    {"iso885911", Encoding::Windows874},
    {"iso885913", Encoding::Iso8859_13},
    {"iso885914", Encoding::Iso8859_14},
    {"iso885915", Encoding::Iso8859_15},
    {"iso88592", Encoding::Iso8859_2},
    {"iso88593", Encoding::Iso8859_3},
    {"iso88594", Encoding::Iso8859_4},
    {"iso88595", Encoding::Iso8859_5},
    {"iso88596", Encoding::Iso8859_6},
    {"iso88597", Encoding::Iso8859_7},
    {"iso88598", Encoding::Iso8859_8},
    {"iso88599", Encoding::Windows1254},
    {"iso_8859-1", Encoding::Windows1252},
    {"iso_8859-15", Encoding::Iso8859_15},
    {"iso_8859-1:1987", Encoding::Windows1252},
    {"iso_8859-2", Encoding::Iso8859_2},
    {"iso_8859-2:1987", Encoding::Iso8859_2},
    {"iso_8859-3", Encoding::Iso8859_3},
    {"iso_8859-3:1988", Encoding::Iso8859_3},
    {"iso_8859-4", Encoding::Iso8859_4},
    {"iso_8859-4:1988", Encoding::Iso8859_4},
    {"iso_8859-5", Encoding::Iso8859_5},
    {"iso_8859-5:1988", Encoding::Iso8859_5},
    {"iso_8859-6", Encoding::Iso8859_6},
    {"iso_8859-6:1987", Encoding::Iso8859_6},
    {"iso_8859-7", Encoding::Iso8859_7},
    {"iso_8859-7:1987", Encoding::Iso8859_7},
    {"iso_8859-8", Encoding::Iso8859_8},
    {"iso_8859-8:1988", Encoding::Iso8859_8},
    {"iso_8859-9", Encoding::Windows1254},
    {"iso_8859-9:1989", Encoding::Windows1254},
    {"koi", Encoding::Koi8R},
    {"koi8", Encoding::Koi8R},
    {"koi8-r", Encoding::Koi8R},
    {"koi8-ru", Encoding::Koi8U},
    {"koi8-u", Encoding::Koi8U},
    {"koi8_r", Encoding::Koi8R},
    {"korean", Encoding::EucKr},
    {"ks_c_5601-1987", Encoding::EucKr},
    {"ks_c_5601-1989", Encoding::EucKr},
    {"ksc5601", Encoding::EucKr},
    {"ksc_5601", Encoding::EucKr},
    {"l1", Encoding::Windows1252},
    {"l2", Encoding::Iso8859_2},
    {"l3", Encoding::Iso8859_3},
    {"l4", Encoding::Iso8859_4},
    {"l5", Encoding::Windows1254},
    {"l6", Encoding::Iso8859_10},
    {"l9", Encoding::Iso8859_15},
    {"latin1", Encoding::Windows1252},
    {"latin2", Encoding::Iso8859_2},
    {"latin3", Encoding::Iso8859_3},
    {"latin4", Encoding::Iso8859_4},
    {"latin5", Encoding::Windows1254},
    {"latin6", Encoding::Iso8859_10},
    {"logical", Encoding::Iso8859_8I},
    {"mac", Encoding::Macintosh},
    {"macintosh", Encoding::Macintosh},
    {"ms932", Encoding::ShiftJis},
    {"ms_kanji", Encoding::ShiftJis},
    {"shift-jis", Encoding::ShiftJis},
    {"shift_jis", Encoding::ShiftJis},
    {"sjis", Encoding::ShiftJis},
    {"sun_eu_greek", Encoding::Iso8859_7},
    {"tis-620", Encoding::Windows874},
    {"ucs-2", Encoding::Utf16Le},
    {"unicode", Encoding::Utf16Le},
    {"unicode-1-1-utf-8", Encoding::Utf8},
    {"unicode11utf8", Encoding::Utf8},
    {"unicode20utf8", Encoding::Utf8},
    {"unicodefeff", Encoding::Utf16Le},
    {"unicodefffe", Encoding::Utf16Be},
    {"us-ascii", Encoding::Windows1252},
    {"utf-16", Encoding::Utf16Le},
    {"utf-16be", Encoding::Utf16Be},
    {"utf-16le", Encoding::Utf16Le},
    {"utf-8", Encoding::Utf8},
    {"utf8", Encoding::Utf8},
    {"visual", Encoding::Iso8859_8},
    {"windows-1250", Encoding::Windows1250},
    {"windows-1251", Encoding::Windows1251},
    {"windows-1252", Encoding::Windows1252},
    {"windows-1253", Encoding::Windows1253},
    {"windows-1254", Encoding::Windows1254},
    {"windows-1255", Encoding::Windows1255},
    {"windows-1256", Encoding::Windows1256},
    {"windows-1257", Encoding::Windows1257},
    {"windows-1258", Encoding::Windows1258},
    {"windows-31j", Encoding::ShiftJis},
    {"windows-874", Encoding::Windows874},
    {"windows-949", Encoding::EucKr},
    {"x-cp1250", Encoding::Windows1250},
    {"x-cp1251", Encoding::Windows1251},
    {"x-cp1252", Encoding::Windows1252},
    {"x-cp1253", Encoding::Windows1253},
    {"x-cp1254", Encoding::Windows1254},
    {"x-cp1255", Encoding::Windows1255},
    {"x-cp1256", Encoding::Windows1256},
    {"x-cp1257", Encoding::Windows1257},
    {"x-cp1258", Encoding::Windows1258},
    {"x-gbk", Encoding::Gbk},
    {"x-mac-cyrillic", Encoding::XMacCyrillic},
    {"x-mac-roman", Encoding::Macintosh},
    {"x-mac-ukrainian", Encoding::XMacCyrillic},
    {"x-sjis", Encoding::ShiftJis},
    {"x-unicode20utf8", Encoding::Utf8},
    {"x-user-defined", Encoding::XUserDefined},
    {"x-x-big5", Encoding::Big5},
};

// Walks neighbouring rows at compile time and compares them with the same string_view ordering
// that the lookup's comparator uses, so passing here means the binary search sees a consistently
// ordered table.
constexpr bool labels_sorted() {
  // Starts at 1 because each step looks back at row i - 1.
  for (std::size_t i = 1; i < std::size(kLabels); ++i) {
    // Demands strictly ascending order, so a duplicate label fails as well as a misplaced one. The
    // order is by byte value, not by number: "iso_8859-15" comes before "iso_8859-1:1987" because
    // '5' (0x35) is less than ':' (0x3A), and "iso-8859-16" comes before "iso-8859-2".
    if (!(kLabels[i - 1].label < kLabels[i].label))
      return false;
  }
  return true;
}
// Stops the build when a new row is put in the wrong place; otherwise std::lower_bound could step
// past a label that is present and report it as unknown. A row "latin10", for example, would have
// to go between "latin1" and "latin2".
static_assert(labels_sorted(), "the label table must stay sorted for its binary search");

// The standard's ASCII white space: TAB, LF, FF, CR and SPACE.
bool is_ascii_whitespace(char c) {
  // Vertical tab (0x0B) is not in this set, unlike in std::isspace, and the result does not depend
  // on the locale.
  return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

} // namespace

// Resolves a label in four steps: trim, reject by length, lower into a local buffer, binary
// search. "  Latin1\n" becomes "latin1" and gives Windows1252. An unknown label gives nullopt,
// leaving the fallback to the caller; by_label in code_pages.cpp, for instance, falls back to
// windows-1252.
std::optional<Encoding> encoding_for_label(std::string_view label) {
  // The emptiness test has to come first, since front() on an empty view is undefined. Only the
  // ends are trimmed: "utf 8" keeps its inner space and matches nothing.
  while (!label.empty() && is_ascii_whitespace(label.front()))
    label.remove_prefix(1);
  // A label made up only of white space is already empty here, so this loop does not run; the
  // empty label then fails the final comparison, as no row is empty.
  while (!label.empty() && is_ascii_whitespace(label.back()))
    label.remove_suffix(1);
  // No label is longer than this; a longer one cannot match and needs no lowering.
  constexpr std::size_t kLongestLabel = 20;
  // Measured after trimming, so padding does not count towards the limit. The check also keeps the
  // copy below inside the buffer: exactly 20 characters still fit. A longer label added to the
  // table would need the constant raised, because the sort check does not look at lengths.
  if (label.size() > kLongestLabel)
    return std::nullopt;
  // A fixed local buffer avoids a heap allocation for each lookup.
  std::array<char, kLongestLabel> buffer{};
  for (std::size_t i = 0; i < label.size(); ++i) {
    char c = label[i];
    // Lowering goes into the copy because the caller's characters are reached through a read-only
    // view.
    buffer[i] = ascii_lower(c);
  }
  // The length is passed explicitly because the buffer has no terminator of its own: "UTF-8" fills
  // 5 of the 20 places, and the zero bytes after it must not take part in the comparison. The view
  // is valid only as long as the buffer, so it must not leave this function.
  const std::string_view lowered(buffer.data(), label.size());
  const Label* end = std::end(kLabels);
  // Finds the first row whose label is not less than the input. The comparator takes a row on the
  // left and a plain string on the right, the only order in which std::lower_bound calls it.
  const Label* it =
      std::lower_bound(std::begin(kLabels), end, lowered,
                       [](const Label& a, std::string_view b) { return a.label < b; });
  // A lower bound is not yet a match: "latin7" lands on "logical", the row after "latin6". Input
  // that sorts after the last row, such as "zzz", yields end, which must be ruled out before the
  // row is read.
  if (it == end || it->label != lowered)
    return std::nullopt;
  return it->encoding;
}

// Returns the encoding's own name, in its usual capitals, not the label it was found by: "latin1"
// resolves to Windows1252 and is reported as "windows-1252". The views refer to string literals,
// so callers may keep them.
std::string_view encoding_name(Encoding encoding) {
  // With no default case, a compiler that checks enum switches can point out an enumerator added
  // without a name.
  switch (encoding) {
  case Encoding::Utf8:
    return "UTF-8";
  case Encoding::Ibm866:
    return "IBM866";
  // The ISO names begin at 2 because the table sends "iso-8859-1" to Windows1252.
  case Encoding::Iso8859_2:
    return "ISO-8859-2";
  case Encoding::Iso8859_3:
    return "ISO-8859-3";
  case Encoding::Iso8859_4:
    return "ISO-8859-4";
  case Encoding::Iso8859_5:
    return "ISO-8859-5";
  case Encoding::Iso8859_6:
    return "ISO-8859-6";
  case Encoding::Iso8859_7:
    return "ISO-8859-7";
  case Encoding::Iso8859_8:
    return "ISO-8859-8";
  // Kept apart from Iso8859_8 because the order of the text differs: the table gives "logical"
  // this encoding and "visual" the other.
  case Encoding::Iso8859_8I:
    return "ISO-8859-8-I";
  // Parts 9 and 11 have no case, as their labels resolve to Windows1254 and Windows874.
  case Encoding::Iso8859_10:
    return "ISO-8859-10";
  case Encoding::Iso8859_13:
    return "ISO-8859-13";
  case Encoding::Iso8859_14:
    return "ISO-8859-14";
  case Encoding::Iso8859_15:
    return "ISO-8859-15";
  case Encoding::Iso8859_16:
    return "ISO-8859-16";
  case Encoding::Koi8R:
    return "KOI8-R";
  case Encoding::Koi8U:
    return "KOI8-U";
  case Encoding::Macintosh:
    return "macintosh";
  case Encoding::Windows874:
    return "windows-874";
  case Encoding::Windows1250:
    return "windows-1250";
  case Encoding::Windows1251:
    return "windows-1251";
  case Encoding::Windows1252:
    return "windows-1252";
  case Encoding::Windows1253:
    return "windows-1253";
  case Encoding::Windows1254:
    return "windows-1254";
  case Encoding::Windows1255:
    return "windows-1255";
  case Encoding::Windows1256:
    return "windows-1256";
  case Encoding::Windows1257:
    return "windows-1257";
  case Encoding::Windows1258:
    return "windows-1258";
  case Encoding::XMacCyrillic:
    return "x-mac-cyrillic";
  case Encoding::Gbk:
    return "GBK";
  case Encoding::Gb18030:
    return "gb18030";
  case Encoding::Big5:
    return "Big5";
  case Encoding::ShiftJis:
    return "Shift_JIS";
  case Encoding::EucKr:
    return "EUC-KR";
  // Labels such as "iso-2022-kr" and "hz-gb-2312" resolve here, so they count as known labels and
  // do not give nullopt.
  case Encoding::Replacement:
    return "replacement";
  case Encoding::Utf16Be:
    return "UTF-16BE";
  // Labels that state no byte order, such as "utf-16", "ucs-2" and "unicode", also resolve to this
  // one.
  case Encoding::Utf16Le:
    return "UTF-16LE";
  case Encoding::XUserDefined:
    return "x-user-defined";
  }
  // Reached only by a value that matches no case; it keeps the function from running off its end
  // without a result.
  return "windows-1252";
}

} // namespace vemra::formats
