// The File Information Block at the start of a Word 97-2003 (and Word 6/95) "/WordDocument"
// stream, as text extraction and the Word preview read it: the fixed fields, and the table of
// (offset, length) pairs that Word 97 and later keep behind the two variable-length arrays.
#pragma once

#include <cstdint>
#include <optional>

#include "base/expected.h"
#include "formats/byte_reader.h"

namespace vemra::formats {

// Values of the FIB.
inline constexpr std::uint16_t kWordIdent = 0xA5EC;          // Word 97 and later, Word 6/95 too
inline constexpr std::uint16_t kWordIdentOld = 0xA5DC;       // Word 6/95 written by some tools
inline constexpr std::uint16_t kWord97MinNFib = 193;         // nFib above 192: the Word 97 layout
inline constexpr std::uint16_t kWordFlagComplex = 0x0004;    // Word 6/95: text in pieces
inline constexpr std::uint16_t kWordFlagEncrypted = 0x0100;  // the document is encrypted
inline constexpr std::uint16_t kWordFlagWhichTable = 0x0200; // "/1Table", not "/0Table"
// Pair index of the Clx (the piece table) in the Word 97 FibRgFcLcb.
inline constexpr std::uint32_t kWordClxPair = 33;
// Offsets of the Word 6/95 Clx fields.
inline constexpr std::uint64_t kWord6ClxOffset = 352;
inline constexpr std::uint64_t kWord6HeaderSize = 360;

// Why a FIB could not be read.
enum class WordFibError {
  Damaged, // the stream is too short for a field that must be there
  NotWord, // wIdent is not one of the two values above
};

struct WordFib {
  std::uint16_t ident = 0;
  std::uint16_t nfib = 0;
  std::uint16_t flags = 0;
  bool is_word97() const { return nfib >= kWord97MinNFib; }
  bool complex() const { return (flags & kWordFlagComplex) != 0; }
  bool encrypted() const { return (flags & kWordFlagEncrypted) != 0; }
  bool which_table() const { return (flags & kWordFlagWhichTable) != 0; }
};

// wIdent, nFib and the flags: Damaged below 2 bytes, NotWord for another wIdent, Damaged below
// 12 bytes (in that order, so a short stream of the wrong kind is told apart as the wrong kind).
vemra::expected<WordFib, WordFibError> read_word_fib(const ByteReader& stream);

// fcMin and fcMac (Word 6/95 without pieces), when the stream holds them.
std::optional<std::uint32_t> word_fc_min(const ByteReader& stream);
std::optional<std::uint32_t> word_fc_mac(const ByteReader& stream);

// Word 97: the offset B of cbRgFcLcb, 36 + 2 csw + 4 cslw; none when the stream is too short to
// hold csw, the FibRgW words and cslw.
std::optional<std::uint64_t> word97_fc_lcb_base(const ByteReader& stream);

struct FcLcb {
  std::uint32_t fc = 0;  // offset in the table stream
  std::uint32_t lcb = 0; // length; 0 means absent
};
// Pair `index` of FibRgFcLcb (at B + 2 + 8 index), none when the stream ends before it.
std::optional<FcLcb> word97_fc_lcb(const ByteReader& stream, std::uint64_t base,
                                   std::uint32_t index);

} // namespace vemra::formats
