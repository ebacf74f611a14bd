// BMP file headers and their base64 data URIs.
#include "render/drawing/bitmap.h"

#include <openssl/evp.h>

#include <algorithm>

namespace vemra::render {

namespace {

// The BMP file header: "BM", file size, two reserved words, pixel offset.
constexpr std::uint64_t kFileHeaderBytes = 14;
// The bitmap-info header size whose bit-field masks follow it outside the header.
constexpr std::uint32_t kInfoHeaderBytes = 40;
// Bit-field compression: three u32 masks follow a 40-byte header.
constexpr std::uint32_t kBitFields = 3;
constexpr std::uint64_t kBitFieldMaskBytes = 12;
// Bit counts below this have a full palette when the header counts none.
constexpr std::uint16_t kPalettedBitCount = 9;

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8)
    out.push_back(static_cast<std::uint8_t>(v >> shift));
}

std::optional<std::vector<std::uint8_t>> file_with(std::uint64_t pixel_offset, formats::Bytes first,
                                                   formats::Bytes second) {
  const std::uint64_t file_size = kFileHeaderBytes + first.size() + second.size();
  if (pixel_offset > UINT32_MAX || file_size > UINT32_MAX)
    return std::nullopt;
  std::vector<std::uint8_t> out;
  out.reserve(static_cast<std::size_t>(file_size));
  out.push_back('B');
  out.push_back('M');
  put_u32(out, static_cast<std::uint32_t>(file_size));
  put_u32(out, 0);
  put_u32(out, static_cast<std::uint32_t>(pixel_offset));
  out.insert(out.end(), first.begin(), first.end());
  out.insert(out.end(), second.begin(), second.end());
  return out;
}

} // namespace

std::optional<std::vector<std::uint8_t>> dib_to_bmp(formats::Bytes dib) {
  const formats::ByteReader r(dib);
  // A DIB too short to say its header size counts as having the common 40-byte header.
  const std::uint64_t header = r.u32(0).value_or(kInfoHeaderBytes);
  std::uint64_t palette = 0;
  if (dib.size() >= 16) {
    const std::uint32_t used = dib.size() >= 36 ? r.u32(32).value_or(0) : 0;
    const std::uint16_t bit_count = r.u16(14).value_or(0);
    if (used != 0)
      palette = used;
    else if (bit_count < kPalettedBitCount)
      palette = std::uint64_t{1} << bit_count;
  }
  // All in 64 bits: a hostile header size or colour count must not wrap the offset.
  std::uint64_t offset = kFileHeaderBytes + header + 4 * palette;
  if (dib.size() >= 20 && r.u32(16) == kBitFields && header == kInfoHeaderBytes)
    offset += kBitFieldMaskBytes;
  return file_with(offset, dib, {});
}

std::optional<std::vector<std::uint8_t>> bmp_file(formats::Bytes info, std::uint64_t info_span,
                                                  formats::Bytes bits) {
  if (info_span > UINT32_MAX)
    return std::nullopt;
  return file_with(kFileHeaderBytes + info_span, info, bits);
}

std::string bmp_data_uri(const std::vector<std::uint8_t>& bmp) {
  static constexpr std::string_view kPrefix = "data:image/bmp;base64,";
  // The encoder takes an int length: whole groups of three bytes at a time.
  constexpr std::size_t kChunk = 3 << 20;
  std::string out(kPrefix);
  const std::size_t start = out.size();
  out.resize(start + (bmp.size() + 2) / 3 * 4 + 1);
  std::size_t written = start;
  for (std::size_t i = 0; i < bmp.size(); i += kChunk) {
    const std::size_t n = std::min(kChunk, bmp.size() - i);
    written += static_cast<std::size_t>(
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data() + written), bmp.data() + i,
                        static_cast<int>(n)));
  }
  out.resize(written);
  return out;
}

} // namespace vemra::render
