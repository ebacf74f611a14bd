// The text sink: leading white space dropped, the character limit kept, one character after it.
#include "extract/text_sink.h"

#include "base/utf8.h"

namespace vemra::extract {

namespace {

// Length of the UTF-8 sequence that starts with byte b (1 for a stray continuation byte).
std::size_t sequence_length(unsigned char b) {
  if (b < 0xC0)
    return 1;
  if (b < 0xE0)
    return 2;
  if (b < 0xF0)
    return 3;
  return 4;
}

// True when every byte is below 0x80 (one loop without an early exit, which compilers vectorise).
bool is_ascii(std::string_view text) {
  unsigned char any = 0;
  for (char c : text)
    any |= static_cast<unsigned char>(c);
  return any < 0x80;
}

// The character at text[i] and its length; U+FFFD for a cut sequence.
char32_t decode_at(std::string_view text, std::size_t i, std::size_t& length) {
  auto b = static_cast<unsigned char>(text[i]);
  length = sequence_length(b);
  if (i + length > text.size()) {
    length = 1;
    return U'\uFFFD';
  }
  if (length == 1)
    return b < 0x80 ? b : U'\uFFFD';
  char32_t c = b & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) {
    c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
  }
  return c;
}

} // namespace

void TextSink::append(char32_t c) {
  if (done_)
    return;
  if (c < 0x80 && !leading_ && chars_ < max_chars_) {
    text_.push_back(static_cast<char>(c));
    ++chars_;
    return;
  }
  char buffer[4];
  std::size_t n = 0;
  if (c < 0x80) {
    buffer[n++] = static_cast<char>(c);
  } else if (c < 0x800) {
    buffer[n++] = static_cast<char>(0xC0 | (c >> 6));
    buffer[n++] = static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    buffer[n++] = static_cast<char>(0xE0 | (c >> 12));
    buffer[n++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    buffer[n++] = static_cast<char>(0x80 | (c & 0x3F));
  } else {
    buffer[n++] = static_cast<char>(0xF0 | (c >> 18));
    buffer[n++] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    buffer[n++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    buffer[n++] = static_cast<char>(0x80 | (c & 0x3F));
  }
  append(std::string_view(buffer, n));
}

void TextSink::append(std::string_view text) {
  if (done_)
    return;
  std::size_t i = 0;
  if (leading_) {
    while (i < text.size()) {
      std::size_t length = 0;
      char32_t c = decode_at(text, i, length);
      if (!vemra::is_white_space(c))
        break;
      i += length;
    }
    if (i == text.size())
      return;
    leading_ = false;
  }
  // Keep characters while there is room; ASCII that fits is counted without a walk.
  std::size_t start = i;
  if (max_chars_ - chars_ >= text.size() - i && is_ascii(text.substr(i))) {
    chars_ += text.size() - i;
    i = text.size();
  }
  while (i < text.size() && chars_ < max_chars_) {
    i += sequence_length(static_cast<unsigned char>(text[i]));
    ++chars_;
  }
  if (i > text.size())
    i = text.size();
  text_.append(text.substr(start, i - start));
  if (chars_ < max_chars_)
    return;
  // Full: only the first character that is not white space still matters.
  while (i < text.size()) {
    std::size_t length = 0;
    char32_t c = decode_at(text, i, length);
    if (!vemra::is_white_space(c)) {
      text_.append(text.substr(i, length));
      done_ = true;
      return;
    }
    i += length;
  }
}

} // namespace vemra::extract
