// How the text of an RTF document becomes characters, for text extraction and the preview alike:
// 8-bit text is decoded by the code page of the font it stands in (its \fcharset or \cpg in the
// font table), or by the document's \ansicpg for fonts that name none; \u characters join their
// UTF-16 surrogate halves. Each reader keeps the font in force in its group states (so a group's
// end restores it) and hands it in when the pending text is taken.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formats/text_decoding.h"

namespace vemra::formats {

// Fonts of the font table whose code page is kept. Real documents list a few hundred fonts at
// most; past this many, a hostile table's further fonts follow the document's code page, and
// choosing a font stays one search of a bounded table.
inline constexpr std::size_t kRtfMaxFonts = 4096;

// The Windows code page of an RTF character set (\fcharset); none for the sets whose text the
// document's \ansicpg decodes: 0 (ANSI), 1 (default), 2 (symbol, read as it always was) and
// every set not listed.
std::optional<std::uint16_t> rtf_charset_code_page(std::int64_t charset);

// A code-page table of code_pages.h: each side decodes with its own.
using CodePageTable = Encoding (*)(std::uint16_t code_page);

// The font in force, as a group keeps it: chosen by \fN, \deffN or \plain.
struct RtfFont {
  std::optional<std::int64_t> number; // none before any font is chosen
  // Its own code page's encoding; none when the document's decodes its text.
  std::optional<Encoding> encoding;
  std::uint32_t table_version = 0; // the font table as it was when the font was chosen
};

class RtfTextDecoder {
public:
  explicit RtfTextDecoder(CodePageTable table);

  // --- code pages and fonts (flush the pending text before any change of font or page)

  // \ansicpg: the code page of fonts without one of their own; 1252 without a parameter.
  void set_document_code_page(std::optional<std::int64_t> parameter);
  // Words of the font table: \f starts (or returns to) an entry, \fcharset and \cpg give the
  // entry's code page; \cpg wins over \fcharset.
  void font_table_entry(std::optional<std::int64_t> number);
  void font_table_charset(std::optional<std::int64_t> charset);
  void font_table_code_page(std::optional<std::int64_t> code_page);
  // \fN outside the font table; a font the table lacks follows the document's code page.
  RtfFont font(std::int64_t number) const;
  // \deffN: the font that \plain returns to; also the one a document starts with.
  RtfFont set_default_font(std::optional<std::int64_t> number);
  RtfFont default_font() const;
  // The font chosen again when the font table has changed since (a \deff before the table, a
  // group that began before it): cheap when nothing changed, so readers call it at every "}".
  void refresh(RtfFont& font) const;

  // --- text

  void add(std::span<const std::uint8_t> bytes) {
    pending_.insert(pending_.end(), bytes.begin(), bytes.end());
  }
  void add(std::uint8_t byte) { pending_.push_back(byte); }
  bool has_pending() const { return !pending_.empty() || high_.has_value(); }
  // Forgets the pending bytes and a waiting high surrogate.
  void clear();
  // Everything waiting, as UTF-8: a high surrogate that no low one followed as U+FFFD, then the
  // pending bytes decoded with the font's code page (or the document's), lead and trail bytes of
  // double-byte pages together; nothing waits after. The view lasts until the next call.
  std::string_view take(const RtfFont& font);
  // The text of one \u character (its parameter, negative ones already raised by 65536): what
  // `take` gives first, then the character. A high surrogate waits for the low one of its pair
  // (and the text may then be empty); a surrogate that pairs with nothing, or a code above
  // U+10FFFF, becomes U+FFFD.
  std::string_view unicode(std::int64_t code, const RtfFont& font);

private:
  struct Entry {
    std::int64_t number = 0;
    std::optional<Encoding> charset;   // from \fcharset
    std::optional<Encoding> code_page; // from \cpg
  };
  const Entry* find(std::int64_t number) const;
  Encoding encoding_of(const RtfFont& font) const { return font.encoding.value_or(document_); }
  // Appends the waiting high surrogate, as U+FFFD, and the pending bytes to `out_`.
  void decode_pending(const RtfFont& font);

  CodePageTable table_;
  Encoding document_;
  std::vector<Entry> fonts_;         // by number
  std::optional<std::size_t> entry_; // the entry being read in the font table
  std::uint32_t version_ = 0;
  std::optional<std::int64_t> default_font_;
  std::vector<std::uint8_t> pending_;
  std::optional<char16_t> high_;
  std::string out_;
};

} // namespace vemra::formats
