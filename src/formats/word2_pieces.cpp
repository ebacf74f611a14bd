// The text pieces of Word for Windows 1.x and 2.0 documents.
#include "formats/word2_pieces.h"

#include "formats/piece_table.h"

namespace vemra::formats {

// Locates the document's text as byte ranges in the file. word2_text_pieces asks
// word2_table_pieces first and falls back to the header's single range when that returns none, so
// one bad piece discards the whole table rather than leaving a gap in the text.
std::optional<std::vector<Word2Piece>>
word2_table_pieces(const ByteReader& file, const Word2Header& header, std::uint64_t max_cp) {
  if (!header.complex() || !header.has_clx_fields || header.lcb_clx == 0)
    return std::nullopt;
  auto clx = file.bytes(header.fc_clx, header.lcb_clx);
  if (!clx)
    return std::nullopt;
  auto table = find_piece_table(*clx, ClxLayout::Word2);
  if (!table || table->size() == 0)
    return std::nullopt;
  std::vector<Word2Piece> pieces;
  pieces.reserve(static_cast<std::size_t>(table->size()));
  for (std::uint64_t i = 0; i < table->size(); ++i) {
    const ClxPiece p = table->piece(i);
    if (p.cp_start > p.cp_end || p.cp_end > max_cp)
      return std::nullopt;
    // The order check above keeps this from wrapping. The count of character positions serves
    // directly as a byte length, one byte per character.
    const std::uint64_t length = p.cp_end - p.cp_start;
    if (!file.has(p.fc, length))
      return std::nullopt;
    pieces.push_back({p.fc, length});
  }
  return pieces;
}

std::optional<std::vector<Word2Piece>>
word2_text_pieces(const ByteReader& file, const Word2Header& header, std::uint64_t max_cp) {
  if (auto pieces = word2_table_pieces(file, header, max_cp))
    return pieces;
  if (header.fc_min > header.fc_mac || header.fc_mac > file.size())
    return std::nullopt;
  // With fc_min 768, fc_mac 2000 and ccp_text 1000, the range of 1232 bytes is cut to 1000.
  std::uint64_t length = header.fc_mac - header.fc_min;
  if (header.ccp_text != 0 && header.ccp_text < length)
    length = header.ccp_text;
  return std::vector<Word2Piece>{{header.fc_min, length}};
}

} // namespace vemra::formats
