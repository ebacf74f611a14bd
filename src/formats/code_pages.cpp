// The two code-page tables. Each names pages by their WHATWG labels, so that "iso-8859-1" means
// windows-1252 and "gbk" the GBK decoder, as the Encoding Standard prescribes.
#include "formats/code_pages.h"

#include <algorithm>
#include <initializer_list>
#include <string>

namespace vemra::formats {
namespace {

Encoding by_label(std::string_view label) {
  return encoding_for_label(label).value_or(Encoding::Windows1252);
}

// The pages both tables share: the Windows ANSI pages of Thai, the CJK pages, 1250 to 1258 and
// Mac Roman. None when the page is not one of them.
std::optional<Encoding> shared_page(std::uint16_t code_page) {
  switch (code_page) {
  case 874:
    return by_label("windows-874");
  case 932:
    return by_label("shift_jis");
  case 936:
    return by_label("gbk");
  case 949:
    return by_label("euc-kr");
  case 950:
    return by_label("big5");
  case 10000:
    return by_label("macintosh");
  case 65001:
    return by_label("utf-8");
  default:
    break;
  }
  if (code_page >= 1250 && code_page <= 1258) {
    return by_label("windows-" + std::to_string(code_page));
  }
  return std::nullopt;
}

} // namespace

Encoding extraction_code_page_encoding(std::uint16_t code_page) {
  if (auto encoding = shared_page(code_page))
    return *encoding;
  switch (code_page) {
  case 20866:
    return by_label("koi8-r");
  case 28591:
    return by_label("iso-8859-1");
  default:
    return Encoding::Windows1252;
  }
}

Encoding preview_code_page_encoding(std::uint16_t code_page) {
  return shared_page(code_page).value_or(Encoding::Windows1252);
}

std::string decode_by_extraction_code_page(Bytes text, std::uint16_t code_page) {
  return decode(extraction_code_page_encoding(code_page), text);
}

std::string decode_by_preview_code_page(Bytes text, std::uint16_t code_page) {
  return decode(preview_code_page_encoding(code_page), text);
}

std::string decode_marked_or_code_page(Bytes text, std::uint16_t code_page,
                                       const CodePageDecoder& decode_page) {
  auto starts = [&](std::initializer_list<std::uint8_t> mark) {
    return text.size() >= mark.size() && std::equal(mark.begin(), mark.end(), text.begin());
  };
  if (starts({0xEF, 0xBB, 0xBF}))
    return decode(Encoding::Utf8, text.subspan(3));
  if (starts({0xFF, 0xFE}))
    return decode(Encoding::Utf16Le, text.subspan(2));
  if (starts({0xFE, 0xFF}))
    return decode(Encoding::Utf16Be, text.subspan(2));
  return decode_page(text, code_page);
}

} // namespace vemra::formats
