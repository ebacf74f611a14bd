// The property modifiers (sprms) of Word 97-2003 files at the byte level: a grpprl is a list of
// sprms, each an opcode whose top three bits say how long its operand is. Every reader of
// character, paragraph, table and section properties walks grpprls through this one walk and
// then reads the operands it honours; what an opcode means stays with its reader.
#pragma once

#include <cstdint>
#include <optional>

#include "formats/byte_reader.h"

namespace vemra::formats {

// sprmTDefTable: the one opcode whose operand size is a 16-bit field (the operand is that value
// plus one bytes long, the field included).
inline constexpr std::uint16_t kSprmTDefTable = 0xD608;

// spra, the operand-size code in the top three bits of an opcode.
constexpr std::uint8_t sprm_spra(std::uint16_t opcode) {
  return static_cast<std::uint8_t>(opcode >> 13);
}

// One sprm as stored. The operand holds every byte after the opcode, the size byte (spra 6) or
// the two size bytes (sprmTDefTable) included, so a reader finds its fields at the offsets the
// file format gives.
struct Sprm {
  std::uint16_t opcode = 0;
  Bytes operand;

  // Numbers at the start of the operand; the walk guarantees the operand's fixed size, so these
  // are absent only for a variable operand shorter than asked.
  std::optional<std::uint8_t> u8(std::uint64_t at = 0) const { return ByteReader(operand).u8(at); }
  std::optional<std::uint16_t> u16(std::uint64_t at = 0) const {
    return ByteReader(operand).u16(at);
  }
  std::optional<std::int16_t> i16(std::uint64_t at = 0) const {
    return ByteReader(operand).i16(at);
  }
  std::optional<std::uint32_t> u32(std::uint64_t at = 0) const {
    return ByteReader(operand).u32(at);
  }
};

// The operand size of `opcode` when the bytes after the opcode are `rest`; none when a size byte
// that the size depends on lies outside `rest`. The operand itself may still run past `rest`.
std::optional<std::uint64_t> sprm_operand_size(std::uint16_t opcode, Bytes rest);

// Walks a grpprl from its start: each next() gives one sprm in file order. Fewer than two bytes
// left end the walk normally; an operand (or its size field) that runs past the grpprl ends it
// as damaged, after the sprms before it were given.
class SprmWalker {
public:
  explicit SprmWalker(Bytes grpprl) : grpprl_(grpprl) {}

  // The next sprm, or none at the end of the walk.
  std::optional<Sprm> next();
  // True once the walk ended at an operand that runs past the grpprl.
  bool damaged() const { return damaged_; }

private:
  ByteReader grpprl_;
  std::uint64_t position_ = 0;
  bool damaged_ = false;
};

// Calls visit(const Sprm&) for every sprm of the grpprl in order; true when the walk reached the
// end, false when it stopped at a damaged operand (the sprms before it were visited).
template <class Visit> bool for_each_sprm(Bytes grpprl, Visit&& visit) {
  SprmWalker walker(grpprl);
  while (auto sprm = walker.next())
    visit(*sprm);
  return !walker.damaged();
}

} // namespace vemra::formats
