// Device-independent bitmaps of metafiles as BMP files inside data URIs. The BMP header is the
// only thing built here: the bitmap's own bytes are copied as they stand and never examined.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "formats/byte_reader.h"

namespace vemra::render {

// A BMP file of a DIB (bitmap-info header, optional palette or bit-field masks, pixels): the
// 14-byte file header, then the DIB unchanged. The pixel offset counts the palette the header
// announces. Nothing when a size of the header does not fit its 32 bits (damage).
std::optional<std::vector<std::uint8_t>> dib_to_bmp(formats::Bytes dib);

// A BMP file of a bitmap info and its pixels held apart, as EMF bitmap records hold them:
// "BM", the file size 14 + info_span + bits, 0, the pixel offset 14 + info_span, then the two
// byte ranges. info_span is the span the header and palette take (at least the info's length).
// Nothing when a size does not fit its 32 bits.
std::optional<std::vector<std::uint8_t>> bmp_file(formats::Bytes info, std::uint64_t info_span,
                                                  formats::Bytes bits);

// "data:image/bmp;base64," and the file in standard base64 with "=" completion.
std::string bmp_data_uri(const std::vector<std::uint8_t>& bmp);

} // namespace vemra::render
