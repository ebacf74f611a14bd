// Where the main text of a Word for Windows 1.x or 2.0 document lies: the pieces of its piece
// table, or the one stretch from fcMin to fcMac. Text extraction and the preview both read the
// text through these pieces.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "formats/byte_reader.h"
#include "formats/word2_header.h"

namespace vemra::formats {

// One stretch of the text: `length` bytes from the file offset `fc`.
struct Word2Piece {
  std::uint64_t fc = 0;
  std::uint64_t length = 0;
};

inline constexpr std::uint64_t kWord2NoCpLimit = std::numeric_limits<std::uint64_t>::max();

// The pieces of a usable piece table: one is read only for a complex file whose Clx lies inside
// it, and a piece whose character positions go down, whose end passes `max_cp`, or whose bytes
// pass the end of the file makes the whole table unusable. None without a usable table.
std::optional<std::vector<Word2Piece>> word2_table_pieces(const ByteReader& file,
                                                          const Word2Header& header,
                                                          std::uint64_t max_cp = kWord2NoCpLimit);

// The pieces of the main text: those of a usable piece table, else the one stretch from fcMin
// to fcMac, cut to ccpText when that is given and not longer. None when there is no usable
// table and fcMin..fcMac does not lie inside the file (a damaged header).
std::optional<std::vector<Word2Piece>> word2_text_pieces(const ByteReader& file,
                                                         const Word2Header& header,
                                                         std::uint64_t max_cp = kWord2NoCpLimit);

} // namespace vemra::formats
