// The RTF text decoder's font table: capped, and read after a font was chosen from it. What the
// readers make of fonts, `\*` and `\u` is tested on both readers with one table
// (rtf_text_cases.h).
#include "formats/rtf_text_decoding.h"

#include <gtest/gtest.h>

#include "formats/code_pages.h"

namespace vemra::formats {
namespace {

std::string take_byte(RtfTextDecoder& decoder, const RtfFont& font, std::uint8_t byte) {
  decoder.add(byte);
  return std::string(decoder.take(font));
}

TEST(RtfTextDecoder, FontsPastTheCapFollowTheDocument) {
  RtfTextDecoder decoder(extraction_code_page_encoding);
  for (std::int64_t number = 0; number <= static_cast<std::int64_t>(kRtfMaxFonts); ++number) {
    decoder.font_table_entry(number);
    decoder.font_table_charset(204);
  }
  const std::int64_t last_kept = kRtfMaxFonts - 1;
  EXPECT_EQ(take_byte(decoder, decoder.font(last_kept), 0xCF), "П");
  EXPECT_EQ(take_byte(decoder, decoder.font(last_kept + 1), 0xCF), "Ï");
}

TEST(RtfTextDecoder, AFontChosenBeforeTheTableIsFoundAgain) {
  RtfTextDecoder decoder(preview_code_page_encoding);
  RtfFont font = decoder.set_default_font(7);
  decoder.font_table_entry(7);
  decoder.font_table_charset(238);
  EXPECT_EQ(take_byte(decoder, font, 0xC8), "È");
  decoder.refresh(font);
  EXPECT_EQ(take_byte(decoder, font, 0xC8), "Č");
}

} // namespace
} // namespace vemra::formats
