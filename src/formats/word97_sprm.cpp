// The grpprl walk: operand sizes by spra, every size field and operand checked before it is cut.
#include "formats/word97_sprm.h"

namespace vemra::formats {

namespace {
// Cuts a grpprl into sprms in file order. next() reads a two-byte opcode, has sprm_operand_size
// work out the operand's length, and moves position_ past both only once the whole operand is
// known to fit.
constexpr std::uint64_t kOpcodeSize = 2;
} // namespace

std::optional<std::uint64_t> sprm_operand_size(std::uint16_t opcode, Bytes rest) {
  const ByteReader reader(rest);
  if (opcode == kSprmTDefTable) {
    auto size = reader.u16(0);
    if (!size)
      return std::nullopt;
    return std::uint64_t{*size} + 1;
  }
  switch (sprm_spra(opcode)) {
  case 0:
  case 1:
    return 1;
  case 2:
  case 4:
  case 5:
    return 2;
  case 3:
    return 4;
  case 6: {
    auto size = reader.u8(0);
    if (!size)
      return std::nullopt;
    // A size byte of 3 gives 4, because the operand keeps its size byte at offset 0.
    return std::uint64_t{*size} + 1;
  }
  default: // 7
    return 3;
  }
}

std::optional<Sprm> SprmWalker::next() {
  if (damaged_ || !grpprl_.has(position_, kOpcodeSize))
    return std::nullopt;
  const std::uint16_t opcode = *grpprl_.u16(position_);
  const Bytes rest = *grpprl_.tail(position_ + kOpcodeSize);
  auto size = sprm_operand_size(opcode, rest);
  // first() below requires a count within the span, so an oversized operand must stop here.
  if (!size || *size > rest.size()) {
    damaged_ = true;
    return std::nullopt;
  }
  Sprm sprm{opcode, rest.first(static_cast<std::size_t>(*size))};
  position_ += kOpcodeSize + *size;
  return sprm;
}

} // namespace vemra::formats
