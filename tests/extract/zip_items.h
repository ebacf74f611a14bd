// ZIP packages for the tests of the ZIP-based readers: entries by name and content, and an
// archive whose first entry fails its checksum.
#pragma once

#include <string>
#include <vector>

#include "formats/zip_builder.h"

namespace vemra::testing {

inline ZipItem item(std::string name, std::string data) {
  return ZipItem(std::move(name), std::move(data));
}

// The archive with its first entry's CRC changed in the local header and in the central
// directory, so that reading that entry fails its check while the others read.
inline std::vector<std::uint8_t> zip_with_bad_first_entry(const std::vector<ZipItem>& items) {
  std::vector<std::uint8_t> bytes = build_zip(items);
  bytes[14] ^= 0x01;
  std::size_t eocd = bytes.size() - 22;
  std::size_t directory = bytes[eocd + 16] | (bytes[eocd + 17] << 8) | (bytes[eocd + 18] << 16) |
                          (std::size_t{bytes[eocd + 19]} << 24);
  bytes[directory + 16] ^= 0x01;
  return bytes;
}

} // namespace vemra::testing
