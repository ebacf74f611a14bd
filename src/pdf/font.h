// A PDF font as text extraction needs it: for every code of a shown string, the text it stands
// for and how far it moves the pen. Font programs and built-in metrics are never read.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "pdf/cmap.h"
#include "pdf/object_reader.h"

namespace vemra::pdf {

// Bounds on what one font may make us store.
inline constexpr std::size_t kMaxCidWidths = 100'000;          // no new W group past this many
inline constexpr std::uint32_t kMaxCidRangeCodes = 65'536;     // codes one "c d w" group sets
inline constexpr std::size_t kMaxCmapBytes = 16 * 1024 * 1024; // decoded ToUnicode stream

struct Glyph {
  std::string text; // empty when the code stands for nothing
  double width = 0; // advance per unit of font size (the font's width / 1000)
};

struct PdfFont {
  std::vector<double> widths;                                         // simple fonts: 256 advances
  std::optional<std::array<std::optional<char32_t>, 256>> char_table; // simple fonts only
  std::optional<ToUnicodeMap> to_unicode;
  std::unordered_map<std::uint32_t, double> cid_widths; // composite fonts only
  std::size_t code_length = 1;
  double default_width = 0.6;

  // Simple fonts: the text of each byte, worked out once when the font is loaded.
  std::vector<std::string> byte_text;
};

// Builds the font of a font dictionary; never fails (what is missing or malformed falls back).
PdfFont load_font(Object font_dict);

// Works out `byte_text` of a simple font (load_font does this; fonts built by hand call it).
void prepare_byte_text(PdfFont& font);

std::vector<Glyph> decode_glyphs(const PdfFont& font, std::string_view bytes);

// The text of one byte of a simple font, appended to `out`.
void append_simple_text(const PdfFont& font, std::uint8_t byte, std::string& out);

// The text of one code of a composite font, appended to `out`.
void append_cid_text(const PdfFont& font, std::uint32_t code, std::string& out);
double cid_width(const PdfFont& font, std::uint32_t code);

// Calls fn(text, width) for each code of `bytes`, as decode_glyphs would list them.
template <class Fn> void for_each_glyph(const PdfFont& font, std::string_view bytes, Fn&& fn) {
  if (font.char_table) {
    const bool prepared = font.byte_text.size() == 256 && font.widths.size() == 256;
    std::string text;
    for (char c : bytes) {
      const auto b = static_cast<unsigned char>(c);
      if (prepared) {
        fn(std::string_view(font.byte_text[b]), font.widths[b]);
      } else {
        text.clear();
        append_simple_text(font, b, text);
        fn(std::string_view(text), b < font.widths.size() ? font.widths[b] : font.default_width);
      }
    }
    return;
  }
  const std::size_t n = font.code_length == 0 ? 1 : font.code_length;
  std::string text;
  for (std::size_t i = 0; i + n <= bytes.size(); i += n) {
    std::uint32_t code = 0;
    for (std::size_t k = 0; k < n; ++k)
      code = (code << 8) | static_cast<unsigned char>(bytes[i + k]);
    text.clear();
    append_cid_text(font, code, text);
    fn(std::string_view(text), cid_width(font, code));
  }
}

} // namespace vemra::pdf
