// The file header of Word for Windows 1.x and 2.0 documents (a plain file, not a compound
// file), as text extraction and the preview read it. The magic test of the sniffers lives with
// them; this file reads the fields behind it.
#pragma once

#include <cstdint>
#include <optional>

#include "formats/byte_reader.h"

namespace vemra::formats {

// Header sizes that the fields below need.
inline constexpr std::uint64_t kWord2FlagsSize = 12; // through the flags word
inline constexpr std::uint64_t kWord2TextSize = 56;  // through ccpText
inline constexpr std::uint64_t kWord2ClxSize = 292;  // through lcbClx
inline constexpr std::uint16_t kWord2FlagComplex = 0x0004;
inline constexpr std::uint16_t kWord2FlagEncrypted = 0x0100;
// nFib of Word for Windows 2.0 (Word 1.x files carry 33).
inline constexpr std::uint16_t kWord2NFib = 45;

struct Word2Header {
  std::uint16_t nfib = 0;
  std::uint16_t flags = 0;
  std::uint32_t fc_min = 0;   // start of the text
  std::uint32_t fc_mac = 0;   // end of the text
  std::uint32_t ccp_text = 0; // characters of the main text; 0 = not given
  std::uint32_t fc_clx = 0;   // piece table, when the file is long enough to say
  std::uint16_t lcb_clx = 0;
  bool has_clx_fields = false;
  std::uint32_t fc_plcfbte_chpx = 0; // character bin table
  std::uint16_t cb_plcfbte_chpx = 0;
  bool has_chpx_fields = false;

  bool complex() const { return (flags & kWord2FlagComplex) != 0; }
  bool encrypted() const { return (flags & kWord2FlagEncrypted) != 0; }
};

// The flags word, when the file holds kWord2FlagsSize bytes.
std::optional<std::uint16_t> word2_flags(const ByteReader& file);
// Every field, when the file holds kWord2TextSize bytes; the Clx and bin-table fields are
// filled only when the file is long enough for them.
std::optional<Word2Header> read_word2_header(const ByteReader& file);

} // namespace vemra::formats
