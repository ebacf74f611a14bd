/*
 * Recognises a file's format from its leading bytes and extracts a normalised extension from its
 * name. The content tests check the length before reading, so short or empty input simply yields
 * false. They are independent of one another and keep no state, so callers may run them in any
 * order.
 */
#include "formats/file_signature.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "base/utf8.h"

namespace vemra::formats {
namespace {

// A Word for Windows 2 file is at least its 384-byte header long.
constexpr std::size_t kWord2MinSize = 384;

constexpr std::array<std::uint8_t, 8> kCompoundFileSignature = {0xD0, 0xCF, 0x11, 0xE0,
                                                                0xA1, 0xB1, 0x1A, 0xE1};
constexpr std::array<std::uint8_t, 4> kZipSignature = {0x50, 0x4B, 0x03, 0x04};
constexpr std::string_view kRtfSignature = "{\\rtf";

bool starts_with(Bytes content, std::span<const std::uint8_t> prefix) {
  return content.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), content.begin());
}

} // namespace

bool has_word2_signature(Bytes content) {
  if (content.size() < kWord2MinSize)
    return false;
  // Both words are little-endian: the bytes DB A5 2D 00 give magic 0xA5DB and version 0x002D,
  // which is 45.
  const unsigned magic = content[0] | (content[1] << 8);
  const unsigned version = content[2] | (content[3] << 8);
  return (magic == 0xA59B || magic == 0xA5DB) && (version == 0x0021 || version == 0x002D);
}

bool has_compound_file_signature(Bytes content) {
  return starts_with(content, kCompoundFileSignature);
}

bool has_zip_signature(Bytes content) {
  return starts_with(content, kZipSignature);
}

bool has_rtf_signature(Bytes content) {
  return content.size() >= kRtfSignature.size() &&
         std::memcmp(content.data(), kRtfSignature.data(), kRtfSignature.size()) == 0;
}

std::optional<std::string> file_extension(const std::filesystem::path& path) {
  const std::string name = path.filename().string();
  const std::size_t dot = name.rfind('.');
  // ".profile" has no extension, while "name." has an empty one, which is returned as an empty
  // string and not as nullopt.
  if (dot == std::string::npos || dot == 0)
    return std::nullopt;
  std::string extension = name.substr(dot + 1);
  const auto* data = reinterpret_cast<const std::uint8_t*>(extension.data());
  if (!is_valid_utf8({data, extension.size()}))
    return std::nullopt;
  // Changes only ASCII letters, so multi-byte UTF-8 sequences stay intact.
  for (char& c : extension) {
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  }
  return extension;
}

} // namespace vemra::formats
