// Word 97 pieces and text (the piece table walked by the shared Clx reader), and the 8-bit text
// of Word 6 and 95 documents.
#include <algorithm>

#include "base/deadline.h"
#include "base/utf8.h"
#include "formats/piece_table.h"
#include "formats/text_decoding.h"
#include "formats/word97_header.h"
#include "render/text/word97/word97_doc.h"

namespace vemra::render {

namespace {

// Bit 30 of a piece's fc marks 8-bit text, whose offset is then stored doubled.
constexpr std::uint32_t kCompressedPiece = 0x40000000;
// Applied after the shift by one, which moves the 8-bit mark from bit 30 to bit 29; the mask
// clears it and the bits above. An fc of 0x40000800 becomes 0x20000400 when shifted and 0x400 when
// masked.
constexpr std::uint32_t kCompressedOffsetMask = 0x1FFFFFFF;

vemra::unexpected<RenderError> unreadable(std::string_view reason) {
  return vemra::unexpected(RenderError::unreadable(std::string(reason)));
}

// Stops at UINT64_MAX instead of wrapping, so that an end beyond the integer range still compares
// as past the end of the document.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return b > UINT64_MAX - a ? UINT64_MAX : a + b;
}

// The bytes [offset, offset + length) of the stream, or none when they run past it.
std::optional<formats::Bytes> stream_range(formats::Bytes stream, std::uint64_t offset,
                                           std::uint64_t length) {
  return formats::ByteReader(stream).bytes(offset, length);
}

void append_8bit(formats::Bytes bytes, DocText& text, bool& cut) {
  // The text may already hold one entry more than kDocMaxChars, since append_utf16 adds a
  // surrogate pair as two entries after a single limit check. Without the min the subtraction
  // would wrap and give a huge room.
  const std::uint64_t room = kDocMaxChars - std::min<std::uint64_t>(text.size(), kDocMaxChars);
  if (bytes.size() > room) {
    bytes = bytes.first(static_cast<std::size_t>(room));
    cut = true;
  }
  DeadlinePoll deadline;
  for (std::uint8_t b : bytes) {
    if (deadline.passed())
      return;
    text.push_back(formats::windows1252_char(b));
  }
}

void append_utf16(formats::Bytes bytes, DocText& text, bool& cut) {
  // The units are little-endian byte pairs; an odd last byte belongs to no pair and is ignored.
  const std::size_t units = bytes.size() / 2;
  const auto unit = [&](std::size_t i) -> char32_t {
    return static_cast<char32_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  };
  DeadlinePoll deadline;
  for (std::size_t i = 0; i < units; ++i) {
    if (text.size() >= kDocMaxChars) {
      cut = true;
      return;
    }
    if (deadline.passed())
      return;
    const char32_t u = unit(i);
    if (is_high_surrogate(u) && i + 1 < units && is_low_surrogate(unit(i + 1))) {
      // Two entries, so that the next character keeps its CP.
      text.push_back(combine_surrogates(u, unit(i + 1)));
      text.push_back(0);
      ++i;
      continue;
    }
    // A surrogate without its partner becomes one replacement entry, so the characters after it
    // still sit at their CPs.
    text.push_back(is_high_surrogate(u) || is_low_surrogate(u) ? kReplacementCharacter : u);
  }
}

} // namespace

vemra::expected<std::vector<DocPiece>, RenderError> parse_doc_clx(formats::Bytes clx) {
  auto table = formats::find_piece_table(clx, formats::ClxLayout::Word97);
  if (!table)
    return unreadable(kDocTableDamaged);
  std::vector<DocPiece> pieces;
  pieces.reserve(static_cast<std::size_t>(table->size()));
  std::uint64_t total = 0;
  for (std::uint64_t i = 0; i < table->size(); ++i) {
    const formats::ClxPiece stored = table->piece(i);
    DocPiece piece;
    piece.unicode = (stored.fc & kCompressedPiece) == 0;
    // A piece whose end lies before its start counts as empty; the unsigned subtraction would
    // otherwise wrap to a huge length.
    piece.char_count =
        stored.cp_end >= stored.cp_start ? std::uint64_t{stored.cp_end} - stored.cp_start : 0;
    piece.offset = piece.unicode ? stored.fc : (stored.fc >> 1) & kCompressedOffsetMask;
    piece.byte_len = piece.unicode ? 2 * piece.char_count : piece.char_count;
    // Positions come from the running sum of the lengths, not from the stored cp_start: pieces of
    // 5 and 3 characters start at 0 and 5.
    piece.first_cp = total;
    total += piece.char_count;
    pieces.push_back(piece);
  }
  return pieces;
}

vemra::expected<void, RenderError> append_piece_text(formats::Bytes document, const DocPiece& piece,
                                                     DocText& text, bool& cut) {
  const std::uint64_t end = saturating_add(piece.offset, piece.byte_len);
  // This check must stay ahead of the next statement, which dereferences the optional range
  // without a test.
  if (end > document.size())
    return unreadable(kDocTextCutShort);
  const formats::Bytes bytes = *stream_range(document, piece.offset, piece.byte_len);
  if (piece.unicode) {
    append_utf16(bytes, text, cut);
  } else {
    append_8bit(bytes, text, cut);
  }
  return {};
}

vemra::expected<void, RenderError> read_doc6_text(formats::Bytes document, std::uint16_t flags,
                                                  DocText& text, bool& cut) {
  const formats::ByteReader stream(document);
  if (flags & formats::kWordFlagComplex) {
    // The header size is checked first because the two reads below are dereferenced without a test
    // of their own.
    if (stream.size() < formats::kWord6HeaderSize)
      return unreadable(kDocHeaderDamaged);
    const std::uint32_t fc_clx = *stream.u32(formats::kWord6ClxOffset);
    const std::uint32_t lcb_clx = *stream.u32(formats::kWord6ClxOffset + 4);
    auto clx = stream.bytes(fc_clx, lcb_clx);
    if (!clx)
      return unreadable(kDocTableDamaged);
    auto pieces = parse_doc_clx(*clx);
    if (!pieces)
      return vemra::unexpected(pieces.error());
    for (const DocPiece& piece : *pieces) {
      // Word 6 text is 8-bit throughout; a piece with bit 30 keeps its plain offset in fc, which
      // the Word 97 reading halved.
      DocPiece narrow = piece;
      narrow.offset = piece.unicode ? piece.offset : 2 * piece.offset;
      // For a piece without bit 30 parse_doc_clx counted two bytes per character. Here a character
      // is one byte, so 10 characters take 10 bytes, not 20.
      narrow.byte_len = piece.char_count;
      narrow.unicode = false;
      auto read = append_piece_text(document, narrow, text, cut);
      if (!read)
        return read;
    }
    return {};
  }
  if (stream.size() < 32)
    return unreadable(kDocHeaderDamaged);
  const std::uint64_t fc_min = *formats::word_fc_min(stream);
  const std::uint64_t fc_mac = *formats::word_fc_mac(stream);
  // An fc_mac below fc_min gives an empty text instead of a wrapped length: 1536 and 1000 give an
  // end of 1536 and a length of 0.
  const std::uint64_t end = std::max(fc_min, fc_mac);
  if (end > stream.size())
    return unreadable(kDocTextCutShort);
  append_8bit(*stream.bytes(fc_min, end - fc_min), text, cut);
  return {};
}

} // namespace vemra::render
