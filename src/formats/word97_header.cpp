// Word FIB fields: every offset checked against the stream before it is read.
#include "formats/word97_header.h"

namespace vemra::formats {

// Reads Word header fields from the stream, reporting those that do not fit. For the offset pairs,
// word97_fc_lcb_base first walks the two variable-length arrays, and its result is the base that
// word97_fc_lcb expects.
vemra::expected<WordFib, WordFibError> read_word_fib(const ByteReader& stream) {
  auto ident = stream.u16(0);
  if (!ident)
    return vemra::unexpected(WordFibError::Damaged);
  if (*ident != kWordIdent && *ident != kWordIdentOld) {
    return vemra::unexpected(WordFibError::NotWord);
  }
  if (stream.size() < 12)
    return vemra::unexpected(WordFibError::Damaged);
  WordFib fib;
  fib.ident = *ident;
  fib.nfib = *stream.u16(2);
  fib.flags = *stream.u16(10);
  return fib;
}

std::optional<std::uint32_t> word_fc_min(const ByteReader& stream) {
  return stream.u32(24);
}
std::optional<std::uint32_t> word_fc_mac(const ByteReader& stream) {
  return stream.u32(28);
}

std::optional<std::uint64_t> word97_fc_lcb_base(const ByteReader& stream) {
  auto csw = stream.u16(32);
  if (!csw)
    return std::nullopt;
  // The position depends on csw: with csw 14, cslw is at 62, and a cslw of 22 puts the base at 36
  // + 28 + 88 = 152.
  auto cslw = stream.u16(34 + 2 * std::uint64_t{*csw});
  if (!cslw)
    return std::nullopt;
  return 36 + 2 * std::uint64_t{*csw} + 4 * std::uint64_t{*cslw};
}

std::optional<FcLcb> word97_fc_lcb(const ByteReader& stream, std::uint64_t base,
                                   std::uint32_t index) {
  // Skips the two-byte count at the base; with base 152, pair 33 is at 418. The 64-bit product
  // cannot wrap for any index.
  std::uint64_t at = base + 2 + 8 * std::uint64_t{index};
  auto fc = stream.u32(at);
  auto lcb = stream.u32(at + 4);
  if (!fc || !lcb)
    return std::nullopt;
  return FcLcb{*fc, *lcb};
}

} // namespace vemra::formats
