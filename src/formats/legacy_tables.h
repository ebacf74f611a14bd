// Internal to the text decoding: the pointer tables of the legacy encodings, built once from ICU's
// converters and corrected by the WHATWG overlays (whatwg_overlays.cpp, generated).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "formats/text_decoding.h"

namespace vemra::formats::detail {

// One pointer where the WHATWG index differs from ICU; code point 0 means the index has none.
struct OverlayEntry {
  std::uint32_t pointer;
  std::uint32_t code_point;
};

std::span<const OverlayEntry> single_byte_overlay(Encoding encoding);
std::span<const OverlayEntry> gb18030_two_overlay();
std::span<const OverlayEntry> gb18030_four_overlay();
std::span<const OverlayEntry> big5_overlay();
std::span<const OverlayEntry> shift_jis_overlay();
std::span<const OverlayEntry> euc_kr_overlay();

// The index tables the decoders look pointers up in; 0 where the index has no code point.
enum class PointerIndex : std::uint8_t {
  Gb18030Two,  // index gb18030 (two-byte form)
  Gb18030Four, // the BMP part of the four-byte form, pointers 0 to 39419
  Big5,        // index Big5
  Jis0208,     // index jis0208, as Shift_JIS reaches it
  EucKr,       // index EUC-KR
};

// Pointer table of a single-byte encoding: the code points of the bytes 0x80 to 0xFF.
const std::vector<char32_t>& single_byte_table(Encoding encoding);
const std::vector<char32_t>& pointer_table(PointerIndex index);

bool is_single_byte(Encoding encoding);

} // namespace vemra::formats::detail
