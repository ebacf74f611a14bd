// RTF tokenizer: the byte-level rules every RTF reader of the project follows.
#include "formats/rtf_lexer.h"
#include "base/ascii.h"

#include <array>
#include <charconv>
#include <cstring>

namespace vemra::formats {

namespace {

RtfToken token_of(RtfTokenKind kind) {
  RtfToken token;
  token.kind = kind;
  return token;
}

// The bytes that end a run of plain text. Picture data makes up most of a large file and is
// all plain text, so each of its bytes costs one look-up.
constexpr std::array<bool, 256> kEndsText = [] {
  std::array<bool, 256> ends{};
  for (char c : {'{', '}', '\\', '\r', '\n'})
    ends[static_cast<std::uint8_t>(c)] = true;
  return ends;
}();

// Whether sixteen bytes hold one that ends a run of plain text: the long runs of picture data
// are passed over sixteen bytes at a step.
using SixteenBytes = std::uint8_t __attribute__((vector_size(16)));
bool ends_text_within_16(const std::uint8_t* bytes) {
  SixteenBytes v;
  std::memcpy(&v, bytes, sizeof v);
  const auto ends = (v == '{') | (v == '}') | (v == '\\') | (v == '\r') | (v == '\n');
  std::uint64_t halves[2];
  std::memcpy(halves, &ends, sizeof halves);
  return (halves[0] | halves[1]) != 0;
}

bool is_letter(std::uint8_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_digit(std::uint8_t c) {
  return c >= '0' && c <= '9';
}

std::optional<std::uint8_t> hex_digit(std::uint8_t c) {
  const int value = hex_digit_value(static_cast<char>(c));
  if (value < 0)
    return std::nullopt;
  return static_cast<std::uint8_t>(value);
}

// Two characters as a hexadecimal byte. A plus sign and one digit is accepted too, as the
// number parsers that RTF writers' tests were checked against accept it.
std::optional<std::uint8_t> hex_pair(std::uint8_t a, std::uint8_t b, bool plus_sign) {
  auto low = hex_digit(b);
  if (!low)
    return std::nullopt;
  if (a == '+' && plus_sign)
    return *low;
  auto high = hex_digit(a);
  if (!high)
    return std::nullopt;
  return static_cast<std::uint8_t>(*high * 16 + *low);
}

} // namespace

RtfToken RtfLexer::next() {
  while (pos_ < data_.size()) {
    std::uint8_t c = data_[pos_];
    if (c == '{') {
      ++pos_;
      return token_of(RtfTokenKind::GroupStart);
    }
    if (c == '}') {
      ++pos_;
      return token_of(RtfTokenKind::GroupEnd);
    }
    if (c == '\\') {
      RtfToken token = control();
      // An escape that did not parse as a hexadecimal byte consumed only its backslash and
      // apostrophe; the loop goes on reading what follows.
      if (token.kind == RtfTokenKind::Text && token.text.empty())
        continue;
      return token;
    }
    if (c == '\r' || c == '\n') {
      ++pos_;
      continue;
    }
    return text();
  }
  return token_of(RtfTokenKind::End);
}

RtfToken RtfLexer::text() {
  std::size_t start = pos_;
  const std::size_t size = data_.size();
  const std::uint8_t* bytes = data_.data();
  while (size - pos_ >= 16 && !ends_text_within_16(bytes + pos_))
    pos_ += 16;
  while (pos_ < size && !kEndsText[bytes[pos_]])
    ++pos_;
  RtfToken token = token_of(RtfTokenKind::Text);
  token.text = data_.subspan(start, pos_ - start);
  return token;
}

RtfToken RtfLexer::control() {
  // pos_ is at the backslash.
  if (pos_ + 1 >= data_.size()) {
    pos_ = data_.size();
    return token_of(RtfTokenKind::End);
  }
  std::uint8_t c = data_[pos_ + 1];
  if (is_letter(c))
    return control_word();
  if (c == '\'') {
    if (data_.size() - pos_ >= 4) {
      if (auto value = hex_pair(data_[pos_ + 2], data_[pos_ + 3], options_.plus_sign_hex)) {
        pos_ += 4;
        RtfToken token = token_of(RtfTokenKind::HexByte);
        token.byte = *value;
        return token;
      }
    }
    pos_ += 2;
    return token_of(RtfTokenKind::Text);
  }
  pos_ += 2;
  RtfToken token = token_of(RtfTokenKind::ControlSymbol);
  token.symbol = c;
  return token;
}

RtfToken RtfLexer::control_word() {
  std::size_t start = ++pos_;
  while (pos_ < data_.size() && is_letter(data_[pos_]))
    ++pos_;
  RtfToken token = token_of(RtfTokenKind::ControlWord);
  token.word = std::string_view(reinterpret_cast<const char*>(data_.data()) + start, pos_ - start);
  if (pos_ < data_.size()) {
    std::size_t number_start = pos_;
    if (data_[pos_] == '-')
      ++pos_;
    while (pos_ < data_.size() && is_digit(data_[pos_]))
      ++pos_;
    const char* first = reinterpret_cast<const char*>(data_.data()) + number_start;
    const char* last = reinterpret_cast<const char*>(data_.data()) + pos_;
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(first, last, value);
    if (error == std::errc() && end == last)
      token.parameter = value;
    if (pos_ < data_.size() && data_[pos_] == ' ')
      ++pos_;
  }
  if (token.word == "bin") {
    std::uint64_t count =
        token.parameter && *token.parameter > 0 ? static_cast<std::uint64_t>(*token.parameter) : 0;
    std::uint64_t left = data_.size() - pos_;
    std::size_t take = static_cast<std::size_t>(count < left ? count : left);
    token.text = data_.subspan(pos_, take);
    pos_ = count <= left ? pos_ + take : data_.size();
  }
  return token;
}

} // namespace vemra::formats
