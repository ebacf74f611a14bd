// The RTF font character sets, the font table as decoding needs it, and the decoding of pending
// bytes and \u characters.
#include "formats/rtf_text_decoding.h"

#include <algorithm>
#include <array>
#include <atomic>

#include "base/utf8.h"

namespace vemra::formats {

namespace {

// Turns pending bytes and Unicode codes into UTF-8, using encodings learnt from the font table.
// The font_table_ calls fill a list sorted by font number and raise version_, which lets refresh()
// tell when an RtfFont held by a caller is stale. take() and unicode() both build their result in
// out_, so a returned view holds only until the next call of either. A high surrogate waits in
// high_ until the next call shows whether its partner follows.
constexpr std::uint16_t kDefaultCodePage = 1252;

// Character sets to Windows code pages, as Windows' own fonts declare them.
struct CharsetPage {
  std::uint8_t charset;
  std::uint16_t code_page;
};
constexpr CharsetPage kCharsetPages[] = {
    {77, 10000}, // Mac Roman
    {128, 932},  // Shift_JIS
    {129, 949},  // Hangul
    {130, 1361}, // Johab
    {134, 936},  // GB2312
    {136, 950},  // Big5
    {161, 1253}, // Greek
    {162, 1254}, // Turkish
    {163, 1258}, // Vietnamese
    {177, 1255}, // Hebrew
    {178, 1256}, // Arabic
    {186, 1257}, // Baltic
    {204, 1251}, // Cyrillic
    {222, 874},  // Thai
    {238, 1250}, // Central European
    {255, 437},  // OEM
};

// Sizes the per-encoding cache below, so XUserDefined has to stay the enumerator with the highest
// value.
constexpr std::size_t kEncodings = static_cast<std::size_t>(Encoding::XUserDefined) + 1;

// Whether the encoding decodes every ASCII byte as that character, so that ASCII text (most of
// nearly every file) is taken as it stands. Learnt per encoding when a document first uses it:
// probing every encoding up front opens every converter, which costs more than most documents.
bool reads_ascii_as_is(Encoding encoding) {
  enum : std::uint8_t { kUnknown, kAsIs, kNotAsIs };
  // Zero-initialized, which is kUnknown; that enumerator must therefore stay first.
  static std::array<std::atomic<std::uint8_t>, kEncodings> known{};
  std::atomic<std::uint8_t>& slot = known[static_cast<std::size_t>(encoding)];
  std::uint8_t answer = slot.load(std::memory_order_relaxed);
  if (answer == kUnknown) {
    std::array<std::uint8_t, 128> ascii;
    for (std::size_t c = 0; c < ascii.size(); ++c)
      ascii[c] = static_cast<std::uint8_t>(c);
    const std::string decoded = decode(encoding, ascii);
    // The four-iterator form compares lengths too, so an encoding that yields more or fewer than
    // 128 bytes does not pass.
    answer = std::equal(decoded.begin(), decoded.end(), ascii.begin(), ascii.end()) ? kAsIs
                                                                                    : kNotAsIs;
    // Threads that race here reach the same answer.
    slot.store(answer, std::memory_order_relaxed);
  }
  return answer == kAsIs;
}

bool all_ascii(std::span<const std::uint8_t> bytes) {
  // The top bit of the union is set exactly when some byte is 0x80 or above. Empty input counts as
  // ASCII.
  std::uint8_t any = 0;
  for (std::uint8_t c : bytes)
    any |= c;
  return any < 0x80;
}

std::uint16_t code_page_of(std::int64_t parameter) {
  // Keeps the low 16 bits, so a code page written as a signed 16-bit number is recovered: -535
  // becomes 65001.
  return static_cast<std::uint16_t>(parameter & 0xFFFF);
}

} // namespace

std::optional<std::uint16_t> rtf_charset_code_page(std::int64_t charset) {
  for (const CharsetPage& page : kCharsetPages) {
    // Compared at full width, so 333 does not pass for 77.
    if (page.charset == charset)
      return page.code_page;
  }
  return std::nullopt;
}

RtfTextDecoder::RtfTextDecoder(CodePageTable table)
    : table_(table), document_(table(kDefaultCodePage)) {}

void RtfTextDecoder::set_document_code_page(std::optional<std::int64_t> parameter) {
  document_ = table_(parameter ? code_page_of(*parameter) : kDefaultCodePage);
}

void RtfTextDecoder::font_table_entry(std::optional<std::int64_t> number) {
  // Cleared first: with no number, or a new font in a full table, the charset and code page calls
  // that follow find no entry and do nothing.
  entry_.reset();
  if (!number)
    return;
  auto at = std::lower_bound(fonts_.begin(), fonts_.end(), *number,
                             [](const Entry& e, std::int64_t n) { return e.number < n; });
  if (at == fonts_.end() || at->number != *number) {
    // A full table turns away new numbers only; fonts already listed can still be selected and
    // changed.
    if (fonts_.size() >= kRtfMaxFonts)
      return;
    // Inserting at the lower bound keeps the order that both binary searches need.
    at = fonts_.insert(at, Entry{*number, std::nullopt, std::nullopt});
    ++version_;
  }
  // Kept as an index, because a later insertion may move the entries in memory.
  entry_ = static_cast<std::size_t>(at - fonts_.begin());
}

void RtfTextDecoder::font_table_charset(std::optional<std::int64_t> charset) {
  if (!entry_ || !charset)
    return;
  const std::optional<std::uint16_t> page = rtf_charset_code_page(*charset);
  // A charset missing from the table erases one set earlier for this font.
  fonts_[*entry_].charset = page ? std::optional<Encoding>(table_(*page)) : std::nullopt;
  ++version_;
}

void RtfTextDecoder::font_table_code_page(std::optional<std::int64_t> code_page) {
  if (!entry_ || !code_page)
    return;
  fonts_[*entry_].code_page = table_(code_page_of(*code_page));
  ++version_;
}

const RtfTextDecoder::Entry* RtfTextDecoder::find(std::int64_t number) const {
  auto at = std::lower_bound(fonts_.begin(), fonts_.end(), number,
                             [](const Entry& e, std::int64_t n) { return e.number < n; });
  return at != fonts_.end() && at->number == number ? &*at : nullptr;
}

RtfFont RtfTextDecoder::font(std::int64_t number) const {
  RtfFont font;
  font.number = number;
  font.table_version = version_;
  if (const Entry* entry = find(number))
    font.encoding = entry->code_page ? entry->code_page : entry->charset;
  return font;
}

RtfFont RtfTextDecoder::set_default_font(std::optional<std::int64_t> number) {
  // Only the number is stored, so a default named before its font table entry exists resolves on a
  // later default_font() call.
  default_font_ = number;
  return default_font();
}

RtfFont RtfTextDecoder::default_font() const {
  if (!default_font_) {
    RtfFont none;
    none.table_version = version_;
    return none;
  }
  return font(*default_font_);
}

void RtfTextDecoder::refresh(RtfFont& font) const {
  if (font.table_version == version_)
    return;
  // The number survives even when the font was unknown, so an entry added since is picked up here.
  font = font.number ? this->font(*font.number) : RtfFont{std::nullopt, std::nullopt, version_};
}

void RtfTextDecoder::clear() {
  pending_.clear();
  high_.reset();
}

void RtfTextDecoder::decode_pending(const RtfFont& font) {
  // unicode() empties pending_ before it sets high_, so any bytes pending now came after the
  // surrogate. Its replacement character therefore goes out ahead of them.
  if (high_) {
    high_.reset();
    append_utf8(out_, kReplacementCharacter);
  }
  if (pending_.empty())
    return;
  // One encoding serves all pending bytes, so they have to be taken before the reader switches
  // fonts.
  const Encoding encoding = encoding_of(font);
  if (reads_ascii_as_is(encoding) && all_ascii(pending_)) {
    out_.append(reinterpret_cast<const char*>(pending_.data()), pending_.size());
  } else {
    decode_append(encoding, pending_, out_);
  }
  pending_.clear();
}

std::string_view RtfTextDecoder::take(const RtfFont& font) {
  out_.clear();
  decode_pending(font);
  return out_;
}

std::string_view RtfTextDecoder::unicode(std::int64_t code, const RtfFont& font) {
  out_.clear();
  const bool low = code >= 0xDC00 && code <= 0xDFFF;
  // Bytes between the two halves break the pair, and each half then becomes a replacement
  // character. Unbroken, 0xD83D and 0xDE00 give U+1F600.
  if (low && high_ && pending_.empty()) {
    append_utf8(out_, combine_surrogates(*high_, static_cast<char32_t>(code)));
    high_.reset();
    return out_;
  }
  decode_pending(font);
  if (code >= 0xD800 && code <= 0xDBFF) {
    high_ = static_cast<char16_t>(code);
    // Returns just the text decoded before the surrogate, often empty.
    return out_;
  }
  // A low surrogate that gets here has no partner and no UTF-8 form of its own. Negative codes are
  // replaced as well, so callers must pass the unsigned value.
  const bool scalar = code >= 0 && code <= 0x10FFFF && !low;
  append_utf8(out_, scalar ? static_cast<char32_t>(code) : kReplacementCharacter);
  return out_;
}

} // namespace vemra::formats
