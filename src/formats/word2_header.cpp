// Word for Windows 2 header fields.
#include "formats/word2_header.h"

namespace vemra::formats {

// Reads header fields at fixed offsets from the start of the file. Each function checks the file
// size first, which is what allows the required fields to be dereferenced without a test of their
// own.
std::optional<std::uint16_t> word2_flags(const ByteReader& file) {
  if (file.size() < kWord2FlagsSize)
    return std::nullopt;
  return file.u16(10);
}

std::optional<Word2Header> read_word2_header(const ByteReader& file) {
  if (file.size() < kWord2TextSize)
    return std::nullopt;
  Word2Header h;
  h.nfib = *file.u16(2);
  h.flags = *file.u16(10);
  h.fc_min = *file.u32(24);
  h.fc_mac = *file.u32(28);
  h.ccp_text = *file.u32(52);
  // These lie beyond the 56 bytes checked above, so both are tested and stored together or not at
  // all.
  auto fc_chpx = file.u32(160);
  auto cb_chpx = file.u16(164);
  if (fc_chpx && cb_chpx) {
    h.fc_plcfbte_chpx = *fc_chpx;
    h.cb_plcfbte_chpx = *cb_chpx;
    h.has_chpx_fields = true;
  }
  if (file.size() >= kWord2ClxSize) {
    h.fc_clx = *file.u32(286);
    h.lcb_clx = *file.u16(290);
    h.has_clx_fields = true;
  }
  return h;
}

} // namespace vemra::formats
