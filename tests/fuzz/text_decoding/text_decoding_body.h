// The body of the text-decoding fuzz target, shared with the suite that replays its corpus: the
// input decoded as a plain-text file and, from its second byte on, by the encoding its first byte
// picks. Every decoding must yield well-formed UTF-8.
#pragma once

#include <cstdint>
#include <span>

#include "base/utf8.h"
#include "formats/text_decoding.h"

namespace vemra::fuzz {

// The number of encodings of formats::Encoding.
inline constexpr unsigned kEncodingCount =
    static_cast<unsigned>(formats::Encoding::XUserDefined) + 1;

// True when every decoding of the input is well-formed UTF-8.
inline bool decode_every_way(std::span<const std::uint8_t> input) {
  auto well_formed = [](const std::string& text) {
    return vemra::is_valid_utf8({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
  };
  if (!well_formed(formats::decode_plain_text(input)))
    return false;
  if (input.empty())
    return true;
  const auto encoding = static_cast<formats::Encoding>(input[0] % kEncodingCount);
  return well_formed(formats::decode(encoding, input.subspan(1)));
}

} // namespace vemra::fuzz
