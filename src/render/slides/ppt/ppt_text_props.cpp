// The text property records of PowerPoint 97-2003: paragraph and character exceptions, the
// master's level styles, a text's paragraph and character runs, and its ruler.
#include "render/slides/ppt/ppt_records.h"

namespace vemra::render {

namespace {

using formats::Bytes;

bool bit(std::uint32_t mask, int n) {
  return ((mask >> n) & 1u) != 0;
}

// Reads little-endian fields of a slice at a moving position; every read fails past the end.
class Fields {
public:
  // Holds the caller's position by reference, so whatever is read here moves it and the next
  // parser goes on from there. The position must outlive this object.
  Fields(Bytes bytes, std::uint64_t& pos) : reader_(bytes), pos_(pos) {}

  // Meant for two- and four-byte types: anything not two bytes wide is read as 32 bits. When the
  // slice is too short, neither the output nor the position changes.
  template <class T> bool read(std::optional<T>& out) {
    constexpr std::uint64_t n = sizeof(T);
    if (!reader_.has(pos_, n))
      return false;
    if constexpr (sizeof(T) == 2) {
      out = static_cast<T>(*reader_.u16(pos_));
    } else {
      out = static_cast<T>(*reader_.u32(pos_));
    }
    pos_ += n;
    return true;
  }
  bool skip(std::uint64_t n) {
    if (!reader_.has(pos_, n))
      return false;
    pos_ += n;
    return true;
  }
  // A colour takes four bytes, the last of which is an index. With 0xFE the first three are red,
  // green and blue; 0 to 7 names a scheme colour. Other values leave the output unset, yet the
  // bytes are still consumed so that the following fields stay aligned.
  bool color(std::optional<PptColorRef>& out) {
    if (!reader_.has(pos_, 4))
      return false;
    const std::uint8_t index = *reader_.u8(pos_ + 3);
    if (index == 0xFE) {
      out = PptColorRef{false, 0,
                        Rgb{*reader_.u8(pos_), *reader_.u8(pos_ + 1), *reader_.u8(pos_ + 2)}};
    } else if (index < 8) {
      out = PptColorRef{true, index, {}};
    }
    pos_ += 4;
    return true;
  }

private:
  formats::ByteReader reader_;
  std::uint64_t& pos_;
};

} // namespace

// A 32-bit mask tells which fields follow. Their order in the data is fixed and differs from the
// bit order (7 comes before 4, and 8 after 14), so these steps must not be rearranged. A truncated
// field fails the whole record, with the position left at that field.
std::optional<PptParaProps> ppt_para_props(Bytes bytes, std::uint64_t& pos) {
  Fields f(bytes, pos);
  std::optional<std::uint32_t> masks;
  if (!f.read(masks))
    return std::nullopt;
  const std::uint32_t m = *masks;
  PptParaProps p;
  // The four lowest mask bits share one flags word, so it is read once if any of them is set.
  if ((m & 0xF) != 0) {
    std::optional<std::uint16_t> flags;
    if (!f.read(flags))
      return std::nullopt;
    p.has_bullet = (*flags & 1) != 0;
  }
  if (bit(m, 7) && !f.read(p.bullet_char))
    return std::nullopt;
  if (bit(m, 4) && !f.read(p.bullet_font))
    return std::nullopt;
  // Fields without a use here must still be stepped over, or every later one would be read from
  // the wrong place.
  if (bit(m, 6) && !f.skip(2))
    return std::nullopt;
  if (bit(m, 5) && !f.color(p.bullet_color))
    return std::nullopt;
  if (bit(m, 11) && !f.read(p.align))
    return std::nullopt;
  if (bit(m, 12) && !f.read(p.line_spacing))
    return std::nullopt;
  if (bit(m, 13) && !f.read(p.space_before))
    return std::nullopt;
  if (bit(m, 14) && !f.read(p.space_after))
    return std::nullopt;
  if (bit(m, 8) && !f.read(p.left_margin))
    return std::nullopt;
  if (bit(m, 10) && !f.read(p.indent))
    return std::nullopt;
  if (bit(m, 15) && !f.skip(2))
    return std::nullopt;
  // Tab stops are a count followed by four bytes each: a count of 3 skips 12 bytes.
  if (bit(m, 20)) {
    std::optional<std::uint16_t> tabs;
    if (!f.read(tabs) || !f.skip(std::uint64_t{*tabs} * 4))
      return std::nullopt;
  }
  if (bit(m, 16) && !f.skip(2))
    return std::nullopt;
  // Bits 17 to 19 share a single two-byte field.
  if ((m & (7u << 17)) != 0 && !f.skip(2))
    return std::nullopt;
  if (bit(m, 21) && !f.skip(2))
    return std::nullopt;
  return p;
}

// Works like ppt_para_props: a mask, then the fields it announces in a fixed order that isn't the
// bit order.
std::optional<PptCharProps> ppt_char_props(Bytes bytes, std::uint64_t& pos) {
  Fields f(bytes, pos);
  std::optional<std::uint32_t> masks;
  if (!f.read(masks))
    return std::nullopt;
  const std::uint32_t m = *masks;
  PptCharProps c;
  // Any of the 14 lowest bits brings in the one style word. A property is set only when its own
  // mask bit is, which keeps "off" apart from "not stated": mask 1 with style 0 gives bold = false
  // and leaves italic unset.
  if ((m & 0x3FFF) != 0) {
    std::optional<std::uint16_t> style;
    if (!f.read(style))
      return std::nullopt;
    if (bit(m, 0))
      c.bold = (*style & 1) != 0;
    if (bit(m, 1))
      c.italic = (*style & 2) != 0;
    if (bit(m, 2))
      c.underline = (*style & 4) != 0;
  }
  if (bit(m, 16) && !f.read(c.font))
    return std::nullopt;
  // These three fields lie between the font and the size, ahead of the lower bits 17 to 20.
  for (int n : {21, 22, 23}) {
    if (bit(m, n) && !f.skip(2))
      return std::nullopt;
  }
  if (bit(m, 17) && !f.read(c.size))
    return std::nullopt;
  if (bit(m, 18) && !f.color(c.color))
    return std::nullopt;
  if (bit(m, 19) && !f.read(c.position))
    return std::nullopt;
  if (bit(m, 20) && !f.skip(4))
    return std::nullopt;
  if (bit(m, 24) && !f.skip(2))
    return std::nullopt;
  if (bit(m, 25) && !f.skip(2))
    return std::nullopt;
  if (bit(m, 26) && !f.skip(4))
    return std::nullopt;
  return c;
}

// Reads the levels one after another. As each starts where the last ended, the first unreadable
// one ends the list, and the levels before it are kept.
std::vector<PptLevelStyle> ppt_master_levels(Bytes body, bool level_words) {
  std::vector<PptLevelStyle> levels;
  const formats::ByteReader reader(body);
  if (body.size() < 2)
    return levels;
  const std::uint16_t count = std::min<std::uint16_t>(*reader.u16(0), kMaxMasterLevels);
  std::uint64_t pos = 2;
  for (std::uint16_t i = 0; i < count; ++i) {
    // The extra word before each level is skipped unread; a level is known by its place in the
    // result.
    if (level_words) {
      if (!reader.has(pos, 2))
        break;
      pos += 2;
    }
    auto para = ppt_para_props(body, pos);
    if (!para)
      break;
    auto chars = ppt_char_props(body, pos);
    if (!chars)
      break;
    levels.push_back({std::move(*para), std::move(*chars)});
  }
  return levels;
}

// The character runs start right where the paragraph runs end, with nothing to mark the spot. If
// the paragraph runs break off early, that start is unknown, so the function returns without any
// character runs.
std::pair<std::vector<PptParaRun>, std::vector<PptCharRun>>
ppt_style_runs(Bytes body, std::uint64_t text_length) {
  std::pair<std::vector<PptParaRun>, std::vector<PptCharRun>> out;
  const formats::ByteReader reader(body);
  std::uint64_t pos = 0;
  std::uint64_t sum = 0;
  // The runs cover one character more than the text, hence <= and not <. For a text of 10, runs of
  // 6 and 5 reach 11 and end the loop, while a sum of exactly 10 asks for another run.
  while (sum <= text_length) {
    if (!reader.has(pos, 6))
      return out;
    const std::uint32_t count = *reader.u32(pos);
    const std::uint16_t level = *reader.u16(pos + 4);
    pos += 6;
    auto props = ppt_para_props(body, pos);
    if (!props || count == 0)
      return out;
    out.first.push_back({count, level, std::move(*props)});
    sum += count;
  }
  std::uint64_t chars = 0;
  // The same rule of one extra character applies; runs read before a failure are kept.
  while (chars <= text_length) {
    if (!reader.has(pos, 4))
      break;
    const std::uint32_t count = *reader.u32(pos);
    pos += 4;
    auto props = ppt_char_props(body, pos);
    if (!props || count == 0)
      break;
    out.second.push_back({count, std::move(*props)});
    chars += count;
  }
  return out;
}

// A mask announces the fields, as in the property records. Levels without a field of their own
// keep their initial values.
std::array<PptRulerLevel, 5> ppt_ruler_levels(Bytes body) {
  std::array<PptRulerLevel, 5> levels{};
  const formats::ByteReader reader(body);
  if (body.size() < 4)
    return levels;
  const std::uint32_t m = *reader.u32(0);
  std::uint64_t pos = 4;
  // Both fields are two bytes wide and skipped, so their relative order doesn't matter. The
  // position may now lie past the end, which the reader reports at the next read.
  if (bit(m, 1))
    pos += 2;
  if (bit(m, 0))
    pos += 2;
  if (bit(m, 2)) {
    const auto tabs = reader.u16(pos);
    if (!tabs)
      return levels;
    pos += 2 + std::uint64_t{*tabs} * 4;
  }
  for (int i = 1; i <= 5; ++i) {
    auto& level = levels[static_cast<std::size_t>(i - 1)];
    // Level 1 uses bits 3 and 8, level 5 bits 7 and 12. The data goes level by level, the margin
    // before the indent, not all margins first.
    if (bit(m, 2 + i)) {
      level.left_margin = reader.i16(pos);
      pos += 2;
    }
    if (bit(m, 7 + i)) {
      level.indent = reader.i16(pos);
      pos += 2;
    }
  }
  return levels;
}

} // namespace vemra::render
