// Font dictionaries to PdfFont: ToUnicode maps, base encodings with Differences, and widths.
#include "pdf/font.h"

#include <cmath>
#include <limits>

#include "base/deadline.h"
#include "pdf/encoding.h"
#include "pdf/glyph_names.h"
#include "pdf/text_string.h"

namespace vemra::pdf {

namespace {

constexpr double kSimpleDefaultWidth = 0.6;
constexpr double kCompositeDefaultWidth = 1.0;
constexpr std::size_t kCompositeCodeLength = 2;

// A number clamped to the range of a code and cut to a whole number (NaN gives 0).
std::uint32_t code_from_number(double v) {
  if (!(v > 0))
    return 0;
  if (v >= 4294967295.0)
    return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(v);
}

std::optional<ToUnicodeMap> read_to_unicode(Object font_dict) {
  Object stream = font_dict.get("ToUnicode");
  if (!stream.is_stream())
    return std::nullopt;
  std::string data;
  if (read_stream(stream, kMaxCmapBytes, data) != StreamRead::Ok)
    return std::nullopt;
  ToUnicodeMap map = parse_tounicode_cmap(data);
  if (map.empty())
    return std::nullopt;
  return map;
}

void read_cid_widths(Object w, PdfFont& font) {
  if (!w.is_array())
    return;
  const int n = w.array_size();
  DeadlinePoll poll(256);
  int i = 0;
  while (font.cid_widths.size() < kMaxCidWidths && i < n) {
    if (poll.passed())
      return;
    const auto first = number_of(w.at(i));
    if (!first || i + 1 >= n)
      return;
    const std::uint64_t c = code_from_number(*first);
    Object next = w.at(i + 1);
    if (next.is_array()) {
      const int m = next.array_size();
      for (int j = 0; j < m; ++j) {
        const auto width = number_of(next.at(j));
        const std::uint64_t code = c + static_cast<std::uint64_t>(j);
        if (width && code <= std::numeric_limits<std::uint32_t>::max()) {
          font.cid_widths[static_cast<std::uint32_t>(code)] = *width / 1000.0;
        }
      }
      i += 2;
      continue;
    }
    const auto last = number_of(next);
    if (!last || i + 2 >= n)
      return;
    const auto width = number_of(w.at(i + 2));
    if (!width)
      return;
    const std::uint64_t d = code_from_number(*last);
    const std::uint64_t end = std::min<std::uint64_t>(d, c + kMaxCidRangeCodes - 1);
    for (std::uint64_t code = c; code <= end; ++code) {
      font.cid_widths[static_cast<std::uint32_t>(code)] = *width / 1000.0;
    }
    i += 3;
  }
}

void load_composite(Object font_dict, PdfFont& font) {
  font.code_length = font.to_unicode ? std::max<std::size_t>(font.to_unicode->code_length, 1)
                                     : kCompositeCodeLength;
  font.default_width = kCompositeDefaultWidth;
  Object descendants = font_dict.get("DescendantFonts");
  if (!descendants.is_array() || descendants.array_size() == 0)
    return;
  Object descendant = descendants.at(0);
  if (!descendant.is_dictionary())
    return;
  if (const auto dw = number_of(descendant.get("DW")))
    font.default_width = *dw / 1000.0;
  read_cid_widths(descendant.get("W"), font);
}

void fill_table(std::array<std::optional<char32_t>, 256>& table, BaseEncoding encoding) {
  for (int b = 0; b < 256; ++b)
    table[b] = base_encoding_char(encoding, static_cast<std::uint8_t>(b));
}

std::optional<BaseEncoding> known_encoding(Object name) {
  if (!name.is_name())
    return std::nullopt;
  return encoding_from_name(name.name());
}

void apply_differences(Object differences, std::array<std::optional<char32_t>, 256>& table) {
  if (!differences.is_array())
    return;
  const int n = differences.array_size();
  DeadlinePoll poll(256);
  std::int64_t code = 0;
  for (int i = 0; i < n; ++i) {
    if (poll.passed())
      return;
    Object item = differences.at(i);
    if (item.is_integer()) {
      code = std::max<long long>(item.integer(), 0);
    } else if (item.is_name()) {
      if (code <= 255) {
        const std::string glyph = item.name();
        table[static_cast<std::size_t>(code)] =
            is_valid_utf8(glyph) ? glyph_name_to_char(glyph) : std::nullopt;
      }
      if (code < std::numeric_limits<std::int64_t>::max())
        ++code;
    }
  }
}

void load_simple(Object font_dict, PdfFont& font) {
  Object subtype = font_dict.get("Subtype");
  const BaseEncoding default_encoding = subtype.is_name() && subtype.name() == "TrueType"
                                            ? BaseEncoding::WinAnsi
                                            : BaseEncoding::Standard;
  std::array<std::optional<char32_t>, 256> table{};
  Object encoding = font_dict.get("Encoding");
  if (encoding.is_null()) {
    fill_table(table, default_encoding);
  } else if (encoding.is_name()) {
    if (const auto known = known_encoding(encoding))
      fill_table(table, *known);
  } else if (encoding.is_dictionary()) {
    fill_table(table, known_encoding(encoding.get("BaseEncoding")).value_or(default_encoding));
    apply_differences(encoding.get("Differences"), table);
  }
  font.char_table = table;

  double first_char = 0;
  if (const auto v = number_of(font_dict.get("FirstChar"))) {
    first_char = *v > 0 ? std::floor(*v) : 0; // NaN fails the test and gives 0
  }
  font.default_width = kSimpleDefaultWidth;
  Object descriptor = font_dict.get("FontDescriptor");
  if (const auto mw = number_of(descriptor.get("MissingWidth"))) {
    font.default_width = *mw / 1000.0;
  }
  font.widths.assign(256, font.default_width);
  Object widths = font_dict.get("Widths");
  if (widths.is_array() && first_char <= 255) {
    const int n = widths.array_size();
    const int first = static_cast<int>(first_char);
    for (int k = 0; k < n && first + k <= 255; ++k) {
      if (const auto w = number_of(widths.at(k)))
        font.widths[first + k] = *w / 1000.0;
    }
  }
  font.code_length = 1;
}

} // namespace

void append_simple_text(const PdfFont& font, std::uint8_t byte, std::string& out) {
  if (font.to_unicode) {
    if (auto text = cmap_lookup(*font.to_unicode, byte)) {
      out.append(*text);
      return;
    }
  }
  if (!font.char_table)
    return;
  if (const auto ch = (*font.char_table)[byte])
    append_utf8(out, *ch);
}

void prepare_byte_text(PdfFont& font) {
  font.byte_text.assign(256, std::string());
  if (!font.char_table)
    return;
  for (std::uint32_t b = 0; b < 256; ++b) {
    append_simple_text(font, static_cast<std::uint8_t>(b), font.byte_text[b]);
  }
}

PdfFont load_font(Object font_dict) {
  PdfFont font;
  font.to_unicode = read_to_unicode(font_dict);
  Object subtype = font_dict.get("Subtype");
  if (subtype.is_name() && subtype.name() == "Type0") {
    load_composite(font_dict, font);
  } else {
    load_simple(font_dict, font);
    prepare_byte_text(font);
  }
  return font;
}

void append_cid_text(const PdfFont& font, std::uint32_t code, std::string& out) {
  if (!font.to_unicode)
    return;
  if (auto text = cmap_lookup(*font.to_unicode, code))
    out.append(*text);
}

double cid_width(const PdfFont& font, std::uint32_t code) {
  if (auto it = font.cid_widths.find(code); it != font.cid_widths.end())
    return it->second;
  return font.default_width;
}

std::vector<Glyph> decode_glyphs(const PdfFont& font, std::string_view bytes) {
  std::vector<Glyph> glyphs;
  for_each_glyph(font, bytes, [&](std::string_view text, double width) {
    glyphs.push_back(Glyph{std::string(text), width});
  });
  return glyphs;
}

} // namespace vemra::pdf
