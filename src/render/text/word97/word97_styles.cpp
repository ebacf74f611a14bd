// The Word 97 font table (SttbfFfn) and style sheet (STSH). Both are all-or-nothing, except that
// a single damaged STD only empties its own slot.
#include <algorithm>

#include "base/utf8.h"
#include "render/text/word97/word97_doc.h"

namespace vemra::render {

namespace {

using formats::ByteReader;
using formats::Bytes;

// Counted from the entry's size byte, so an entry needs at least 40 bytes even with an empty name.
constexpr std::uint64_t kFfnNameAt = 40;          // the UTF-16 name after the fixed FFN fields
constexpr std::uint64_t kStshiDefaultFontAt = 14; // rgftcStandardChpStsh[0], inside Stshi + 2
constexpr std::uint16_t kNoBaseStyle = 0xFFF;
constexpr std::uint8_t kParagraphStyle = 1;
constexpr std::uint8_t kCharacterStyle = 2;

// UTF-16 units up to the first 0 unit (or the end), as UTF-8.
std::string utf16_name(Bytes bytes) {
  // Halving drops an odd trailing byte, so both bytes of each unit tested below exist.
  std::size_t units = bytes.size() / 2;
  for (std::size_t i = 0; i < units; ++i) {
    if (bytes[2 * i] == 0 && bytes[2 * i + 1] == 0) {
      units = i;
      break;
    }
  }
  return utf16le_to_utf8(bytes.first(2 * units));
}

// One STD's bytes (already inside the sheet); an empty slot when damaged.
DocStyle read_std(Bytes entry, std::uint64_t base) {
  const ByteReader reader(entry);
  DocStyle style;
  // Six bytes cover the fixed words at 2 and 4, and base + 2 covers the name length, so the
  // unchecked reads below hold a value.
  if (entry.size() < 6 || entry.size() < base + 2)
    return style;
  const std::uint64_t cch = *reader.u16(base);
  if (entry.size() < base + 2 + 2 * cch)
    return style;
  const std::uint16_t kind = *reader.u16(2);
  const std::uint8_t sgc = kind & 0x0F;
  // The low four bits are the style kind and the upper twelve the parent slot: 0x0011 is a
  // paragraph style based on slot 1.
  const std::uint16_t istd_base = kind >> 4;
  const std::uint16_t cupx = *reader.u16(4) & 0x0F;
  style.present = true;
  if (istd_base != kNoBaseStyle)
    style.base = istd_base;
  style.name = utf16_name(
      entry.subspan(static_cast<std::size_t>(base + 2), static_cast<std::size_t>(2 * cch)));
  // Skips the length word, the name and its two-byte terminator, rounded up to an even offset:
  // base 10 and a six-unit name give 10 + 0 + 4 + 12 = 26, and base 9 also gives 26.
  std::uint64_t at = base + (base % 2) + 4 + 2 * cch;
  std::vector<Bytes> upx;
  for (std::uint16_t i = 0; i < cupx; ++i) {
    auto cb = reader.u16(at);
    // A fresh style is returned because name and base are already set in this one, and a damaged
    // slot must not look present.
    if (!cb || !reader.has(at + 2, *cb))
      return DocStyle{};
    upx.push_back(*reader.bytes(at + 2, *cb));
    at += 2 + *cb;
    at += at % 2;
  }
  if (sgc == kParagraphStyle) {
    // The first two bytes of a paragraph style's first UPX precede its sprms and are skipped. If
    // parsing fails, the style stays present with default properties.
    if (!upx.empty() && upx[0].size() >= 2) {
      if (auto para = parse_para_sprms(upx[0].subspan(2)))
        style.para = std::move(*para);
    }
    if (upx.size() > 1) {
      if (auto chars = parse_char_sprms(upx[1]))
        style.chars = std::move(*chars);
    }
  } else if (sgc == kCharacterStyle && !upx.empty()) {
    if (auto chars = parse_char_sprms(upx[0]))
      style.chars = std::move(*chars);
  }
  return style;
}

} // namespace

std::optional<std::vector<std::string>> read_doc_fonts(Bytes table, std::uint32_t fc,
                                                       std::uint32_t lcb) {
  const ByteReader stream(table);
  if (!stream.has(fc, lcb) || lcb < 2)
    return std::nullopt;
  const ByteReader sttb(*stream.bytes(fc, lcb));
  const std::uint64_t count = std::min<std::uint64_t>(*sttb.u16(0), kDocMaxFonts);
  std::vector<std::string> fonts;
  fonts.reserve(static_cast<std::size_t>(count));
  std::uint64_t p = 4;
  for (std::uint64_t i = 0; i < count; ++i) {
    if (p >= lcb)
      return std::nullopt;
    const std::uint64_t size_less_one = *sttb.u8(p);
    const std::uint64_t end = p + size_less_one + 1;
    // The lower bound also keeps the subtraction below from wrapping around.
    if (end > lcb || size_less_one < kFfnNameAt - 1)
      return std::nullopt;
    // A size byte of 51 means a 52-byte entry, leaving 51 - 39 = 12 name bytes, or six units; an
    // odd leftover byte is dropped.
    const std::uint64_t name_bytes = (size_less_one - (kFfnNameAt - 1)) & ~std::uint64_t{1};
    fonts.push_back(utf16_name(*sttb.bytes(p + kFfnNameAt, name_bytes))); // inside the entry
    p = end;
  }
  return fonts;
}

std::optional<DocStyleSheet> read_doc_styles(Bytes table, std::uint32_t fc, std::uint32_t lcb) {
  const ByteReader stream(table);
  if (!stream.has(fc, lcb) || lcb < 2)
    return std::nullopt;
  const ByteReader stsh(*stream.bytes(fc, lcb));
  const std::uint64_t cb_stshi = *stsh.u16(0);
  // At least 4 bytes after the size word keep the reads at 2 and 4 inside the sheet.
  if (cb_stshi + 2 > lcb || cb_stshi < 4)
    return std::nullopt;
  DocStyleSheet sheet;
  const std::uint64_t slots = std::min<std::uint64_t>(*stsh.u16(2), kDocMaxStyles);
  const std::uint64_t base = *stsh.u16(4);
  sheet.default_font = cb_stshi >= kStshiDefaultFontAt ? *stsh.u16(kStshiDefaultFontAt) : 0;
  sheet.styles.reserve(static_cast<std::size_t>(slots));
  std::uint64_t p = cb_stshi + 2;
  for (std::uint64_t i = 0; i < slots; ++i) {
    auto cb_std = stsh.u16(p);
    if (!cb_std)
      return std::nullopt;
    // An unused slot still takes its place, since base styles are referred to by slot index.
    if (*cb_std == 0) {
      sheet.styles.emplace_back();
      p += 2;
      continue;
    }
    const std::uint64_t start = p + 2;
    // Odd sizes are padded: a slot at 20 with size 7 starts its data at 22, and the next slot is
    // at 30.
    p = start + *cb_std + (*cb_std % 2);
    auto entry = stsh.bytes(start, *cb_std);
    if (!entry) {
      // The next slot cannot be found after a slot that runs past the sheet.
      if (i + 1 < slots)
        return std::nullopt;
      sheet.styles.emplace_back();
      continue;
    }
    sheet.styles.push_back(read_std(*entry, base));
  }
  return sheet;
}

} // namespace vemra::render
