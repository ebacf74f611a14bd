// Internal to the text decoding: the WHATWG decoders of the legacy encodings. Each appends UTF-8
// to `out`, turns every error into U+FFFD and stops early once the reader deadline has passed.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "formats/text_decoding.h"

namespace vemra::formats::detail {

void decode_single_byte(Encoding encoding, std::span<const std::uint8_t> in, std::string& out);
void decode_gb18030(std::span<const std::uint8_t> in, std::string& out);
void decode_big5(std::span<const std::uint8_t> in, std::string& out);
void decode_shift_jis(std::span<const std::uint8_t> in, std::string& out);
void decode_euc_kr(std::span<const std::uint8_t> in, std::string& out);
void decode_x_user_defined(std::span<const std::uint8_t> in, std::string& out);

} // namespace vemra::formats::detail
