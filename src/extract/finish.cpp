// The finishing step of every extraction: trim, cut to the character limit, the no-text rule.
#include <unicode/uchar.h>

#include <string_view>

#include "base/utf8.h"
#include "extract/extract.h"
#include "formats/text_decoding.h"

namespace vemra::extract {
namespace {

// Reads the code point at `i` and moves past it. The text is well-formed UTF-8 (sanitized()
// runs first); the checks only keep a fault elsewhere from reading out of bounds.
UChar32 next_code_point(std::string_view text, std::size_t& i) {
  const auto lead = static_cast<std::uint8_t>(text[i++]);
  if (lead < 0x80)
    return lead;
  const int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : 1;
  UChar32 c = lead & (0x3F >> extra);
  for (int k = 0; k < extra && i < text.size(); ++k) {
    c = (c << 6) | (static_cast<std::uint8_t>(text[i++]) & 0x3F);
  }
  return c;
}

// An ASCII letter or digit, anything Alphabetic, or a number of category Nd, Nl or No.
bool is_alphanumeric(UChar32 c) {
  if (c < 0x80)
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC))
    return true;
  const std::int8_t category = u_charType(c);
  return category == U_DECIMAL_DIGIT_NUMBER || category == U_LETTER_NUMBER ||
         category == U_OTHER_NUMBER;
}

// The text with malformed UTF-8 replaced, so that nothing ill-formed reaches the index even from
// a reader with a fault of its own.
std::string sanitized(std::string text) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(text.data());
  if (vemra::is_valid_utf8({data, text.size()}))
    return text;
  return formats::decode(formats::Encoding::Utf8, {data, text.size()});
}

// Trimmed in place: the text can be millions of characters, so it is not copied.
std::string trimmed(std::string text) {
  const std::string_view kept = trim_white_space(text);
  const auto begin = static_cast<std::size_t>(kept.data() - text.data());
  text.resize(begin + kept.size());
  text.erase(0, begin);
  return text;
}

// Cuts after the first `max_chars` characters, always on a character boundary.
void cut(std::string& text, std::size_t max_chars) {
  if (text.size() <= max_chars)
    return; // no character is shorter than a byte
  std::size_t i = 0;
  for (std::size_t count = 0; i < text.size() && count < max_chars; ++count) {
    next_code_point(text, i);
  }
  text.resize(i);
}

bool has_alphanumeric(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    if (is_alphanumeric(next_code_point(text, i)))
      return true;
  }
  return false;
}

Outcome outcome_of(const ReadError& error) {
  switch (error.kind) {
  case ReadError::Kind::Encrypted:
    return Outcome::encrypted();
  case ReadError::Kind::NoText:
    return Outcome::no_text();
  case ReadError::Kind::Unsupported:
    return Outcome::unsupported();
  case ReadError::Kind::Corrupt:
    break;
  }
  return Outcome::corrupt(error.message);
}

} // namespace

Extraction finish_extraction(ReadResult result, std::size_t max_chars) {
  if (!result)
    return Extraction::failed(outcome_of(result.error()));
  DocText& doc = *result;
  Extraction out;
  out.text = trimmed(sanitized(std::move(doc.text)));
  cut(out.text, max_chars);
  if (doc.title) {
    std::string title = trimmed(sanitized(std::move(*doc.title)));
    if (!title.empty())
      out.title = std::move(title);
  }
  out.pages = doc.pages;
  if (has_alphanumeric(out.text)) {
    out.status = Outcome::ok();
  } else {
    out.status = Outcome::no_text();
    out.text.clear();
  }
  return out;
}

} // namespace vemra::extract
