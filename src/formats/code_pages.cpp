// The two code-page tables. Each names pages by their WHATWG labels, so that "iso-8859-1" means
// windows-1252 and "gbk" the GBK decoder, as the Encoding Standard prescribes.
#include "formats/code_pages.h"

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

Encoding encoding_for_codepage(std::uint16_t code_page) {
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

Encoding codepage_encoding(std::uint16_t code_page) {
  return shared_page(code_page).value_or(Encoding::Windows1252);
}

} // namespace vemra::formats
