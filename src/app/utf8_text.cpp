#include "app/utf8_text.h"

namespace vemra::app {

namespace {

// The sequence length a lead byte announces and the range its second byte must fall in (which
// rules out overlong forms, surrogates and values above U+10FFFF); length 0 for no lead byte.
struct Lead {
  std::size_t length;
  unsigned char lo, hi;
};

Lead lead_of(unsigned char b) {
  if (b < 0x80)
    return {1, 0, 0};
  if (b >= 0xC2 && b <= 0xDF)
    return {2, 0x80, 0xBF};
  if (b == 0xE0)
    return {3, 0xA0, 0xBF};
  if (b >= 0xE1 && b <= 0xEC)
    return {3, 0x80, 0xBF};
  if (b == 0xED)
    return {3, 0x80, 0x9F};
  if (b >= 0xEE && b <= 0xEF)
    return {3, 0x80, 0xBF};
  if (b == 0xF0)
    return {4, 0x90, 0xBF};
  if (b >= 0xF1 && b <= 0xF3)
    return {4, 0x80, 0xBF};
  if (b == 0xF4)
    return {4, 0x80, 0x8F};
  return {0, 0, 0};
}

// How many bytes from `i` belong to the sequence (all of them when it is complete).
std::size_t valid_prefix(std::string_view s, std::size_t i, const Lead& lead) {
  std::size_t k = 1;
  for (; k < lead.length && i + k < s.size(); ++k) {
    auto c = static_cast<unsigned char>(s[i + k]);
    unsigned char lo = k == 1 ? lead.lo : 0x80;
    unsigned char hi = k == 1 ? lead.hi : 0xBF;
    if (c < lo || c > hi)
      break;
  }
  return k;
}

} // namespace

std::size_t utf8_sequence_length(std::string_view s, std::size_t i) {
  Lead lead = lead_of(static_cast<unsigned char>(s[i]));
  if (lead.length == 0)
    return 0;
  return valid_prefix(s, i, lead) == lead.length ? lead.length : 0;
}

std::string utf8_lossy(std::string_view bytes) {
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    Lead lead = lead_of(static_cast<unsigned char>(bytes[i]));
    if (lead.length == 0) {
      out += kReplacement;
      ++i;
      continue;
    }
    std::size_t n = valid_prefix(bytes, i, lead);
    if (n == lead.length) {
      out.append(bytes.substr(i, n));
    } else {
      out += kReplacement;
    }
    i += n;
  }
  return out;
}

} // namespace vemra::app
