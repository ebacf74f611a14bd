// The piece table (Clx) of Word documents: which stretches of the file make up the document's
// character positions. Word 97-2003 and Word 6/95 store the Pcdt length in 32 bits, Word for
// Windows 2 in 16 bits; otherwise the layout is one. Readers get the raw positions and file
// offsets of each piece and apply their own rules (compressed pieces, bounds, limits).
#pragma once

#include <cstdint>
#include <optional>

#include "formats/byte_reader.h"

namespace vemra::formats {

enum class ClxLayout {
  Word97, // Prc with a 16-bit length, Pcdt with a 32-bit length that must be 4 + 12 n
  Word2,  // Prc and Pcdt with 16-bit lengths; a Pcdt length not of that form is rounded down
};

// One piece descriptor as stored: its two character positions and the 32-bit file position
// word at byte 2 of the descriptor.
struct ClxPiece {
  std::uint32_t cp_start = 0;
  std::uint32_t cp_end = 0;
  std::uint32_t fc = 0;
};

// The PlcPcd of the first Pcdt of a Clx.
class PieceTable {
public:
  PieceTable() = default;
  PieceTable(Bytes plc, std::uint64_t count) : plc_(plc), count_(count) {}

  // Number of pieces.
  std::uint64_t size() const { return count_; }
  // Piece i, for i below size().
  ClxPiece piece(std::uint64_t i) const;

private:
  ByteReader plc_;
  std::uint64_t count_ = 0;
};

// Walks the Clx to its first Pcdt. None when an entry does not fit, a type byte is neither 1 nor
// 2, the Clx ends without a Pcdt, or the Pcdt's length is below 4, runs past the Clx or (Word97
// layout) is not 4 plus a multiple of 12.
std::optional<PieceTable> find_piece_table(Bytes clx, ClxLayout layout);

} // namespace vemra::formats
