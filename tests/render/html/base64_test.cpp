// Picture data as base64: the standard's vectors, and every length and byte value read back,
// so each step of the encoder and each tail meets its case.
#include <gtest/gtest.h>

#include <array>
#include <span>
#include <string>
#include <vector>

#include "render/html/writers.h"

namespace vemra::render {
namespace {

std::string base64_of(std::string_view text) {
  std::string out;
  html::append_base64(out,
                      std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  return out;
}

// Reads base64 back, padding included; the bytes, or none where a character is not base64.
std::optional<std::vector<std::uint8_t>> bytes_of_base64(std::string_view text) {
  constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  if (text.size() % 4 != 0)
    return std::nullopt;
  std::vector<std::uint8_t> bytes;
  for (std::size_t at = 0; at < text.size(); at += 4) {
    std::uint32_t value = 0;
    int padding = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      const char c = text[at + k];
      std::size_t digit = 0;
      if (c == '=' && at + 4 == text.size() && k >= 2) {
        ++padding;
      } else if (padding > 0 || (digit = kAlphabet.find(c)) == std::string_view::npos) {
        return std::nullopt;
      }
      value = value << 6 | static_cast<std::uint32_t>(digit);
    }
    bytes.push_back(static_cast<std::uint8_t>(value >> 16));
    if (padding < 2)
      bytes.push_back(static_cast<std::uint8_t>(value >> 8));
    if (padding < 1)
      bytes.push_back(static_cast<std::uint8_t>(value));
  }
  return bytes;
}

TEST(Base64, StandardVectors) {
  const std::array<std::pair<const char*, const char*>, 7> cases = {{
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
  }};
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(base64_of(text), expected) << '"' << text << '"';
}

TEST(Base64, EveryLengthReadsBack) {
  // Lengths around the twelve-byte steps and the three-byte tail, over every byte value.
  std::vector<std::uint8_t> data(300);
  for (std::size_t i = 0; i < data.size(); ++i)
    data[i] = static_cast<std::uint8_t>(i * 167 + 13);
  for (std::size_t length = 0; length <= data.size(); ++length) {
    SCOPED_TRACE("length " + std::to_string(length));
    const std::span<const std::uint8_t> bytes(data.data(), length);
    std::string out = "<img src=\"";
    html::append_base64(out, bytes);
    ASSERT_EQ(out.size(), 10 + (length + 2) / 3 * 4);
    const auto back = bytes_of_base64(std::string_view(out).substr(10));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
  }
}

TEST(Base64, ModelPictureData) {
  // The picture's own buffer, as the page writer passes it.
  Image image;
  image.data = {0xFF, 0x00, 0xFE, 0x01, 0x80, 0x7F, 0x10};
  std::string out;
  html::append_base64(out, image.data);
  EXPECT_EQ(out, "/wD+AYB/EA==");
}

TEST(Base64, ComparedPieceByPiece) {
  // Lengths on both sides of the comparison's pieces of 3072 bytes, each compared with its own
  // base64 and with that text changed in its first, its last and its padding character.
  std::vector<std::uint8_t> data(3 * 3072 + 2);
  for (std::size_t i = 0; i < data.size(); ++i)
    data[i] = static_cast<std::uint8_t>(i * 131 + 7);
  for (std::size_t length : {0, 1, 2, 3, 3071, 3072, 3073, 6144, 6145, 3 * 3072 + 2}) {
    SCOPED_TRACE("length " + std::to_string(length));
    const std::span<const std::uint8_t> bytes(data.data(), length);
    std::string text;
    html::append_base64(text, bytes);
    EXPECT_TRUE(html::is_base64_of(text, bytes));
    EXPECT_FALSE(html::is_base64_of(text + "A", bytes));
    if (text.empty())
      continue;
    EXPECT_FALSE(html::is_base64_of(text.substr(0, text.size() - 4), bytes));
    for (std::size_t at : {std::size_t{0}, text.size() / 2, text.size() - 1}) {
      std::string changed = text;
      changed[at] = changed[at] == 'B' ? 'C' : 'B';
      EXPECT_FALSE(html::is_base64_of(changed, bytes)) << "changed at " << at;
    }
  }
}

} // namespace
} // namespace vemra::render
