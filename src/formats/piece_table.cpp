// Clx walk: Prc entries are skipped, the first Pcdt is the piece table.
#include "formats/piece_table.h"

namespace vemra::formats {

namespace {
// Walks a Clx entry by entry, stepping over each by its stored length, until a Pcdt turns up. The
// piece count is worked out from that Pcdt's length. piece() then uses the count to find the
// descriptors, which start behind the last character position.
constexpr std::uint8_t kClxPrc = 1;
constexpr std::uint8_t kClxPcdt = 2;
constexpr std::uint64_t kPcdSize = 8; // one piece descriptor
constexpr std::uint64_t kCpSize = 4;  // one character position
} // namespace

ClxPiece PieceTable::piece(std::uint64_t i) const {
  ClxPiece piece;
  piece.cp_start = plc_.u32(kCpSize * i).value_or(0);
  piece.cp_end = plc_.u32(kCpSize * (i + 1)).value_or(0);
  // With two pieces the positions lie at 0, 4 and 8 and the descriptors at 12 and 20, so this
  // reads at 14 or 22.
  piece.fc = plc_.u32(kCpSize * (count_ + 1) + kPcdSize * i + 2).value_or(0);
  return piece;
}

std::optional<PieceTable> find_piece_table(Bytes clx, ClxLayout layout) {
  ByteReader reader(clx);
  std::uint64_t pos = 0;
  while (pos < reader.size()) {
    std::uint8_t type = *reader.u8(pos);
    if (type == kClxPrc) {
      auto length = reader.u16(pos + 1);
      if (!length)
        return std::nullopt;
      // A length past the end just ends the loop, and nothing is found.
      pos += 3 + std::uint64_t{*length};
      continue;
    }
    if (type != kClxPcdt)
      return std::nullopt;
    std::uint64_t length = 0;
    std::uint64_t header = 0;
    if (layout == ClxLayout::Word97) {
      auto lcb = reader.u32(pos + 1);
      if (!lcb)
        return std::nullopt;
      length = *lcb;
      header = 5;
    } else {
      auto lcb = reader.u16(pos + 1);
      if (!lcb)
        return std::nullopt;
      length = *lcb;
      header = 3;
    }
    auto plc = reader.bytes(pos + header, length);
    // Lengths below 4 must be refused first, or the unsigned subtractions below would wrap.
    if (!plc || length < kCpSize)
      return std::nullopt;
    if (layout == ClxLayout::Word97 && (length - kCpSize) % (kCpSize + kPcdSize) != 0) {
      return std::nullopt;
    }
    // A Word2 length of 30 gives 26 / 12 = 2 pieces.
    return PieceTable(*plc, (length - kCpSize) / (kCpSize + kPcdSize));
  }
  return std::nullopt;
}

} // namespace vemra::formats
