// Prints what ICU's converter maps for every pointer of one WHATWG index: "pointer<TAB>code
// points". Pointers ICU leaves unmapped are not printed. Built and run by make_overlays.py only.
#include <unicode/ucnv.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

std::string decode(UConverter* conv, const char* bytes, int length) {
  UChar out[8];
  UErrorCode error = U_ZERO_ERROR;
  ucnv_reset(conv);
  int32_t n = ucnv_toUChars(conv, out, 8, bytes, length, &error);
  if (U_FAILURE(error) || n == 0)
    return {};
  std::string text;
  for (int32_t i = 0; i < n;) {
    UChar32 cp;
    U16_NEXT(out, i, n, cp);
    char hex[16];
    std::snprintf(hex, sizeof hex, "%s%X", text.empty() ? "" : " ", static_cast<unsigned>(cp));
    text += hex;
  }
  return text;
}

void print(long pointer, const std::string& text) {
  if (!text.empty())
    std::printf("%ld\t%s\n", pointer, text.c_str());
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 3)
    return 2;
  UErrorCode error = U_ZERO_ERROR;
  UConverter* conv = ucnv_open(argv[1], &error);
  if (U_FAILURE(error))
    return 0; // no such converter: every entry comes from the overlay
  ucnv_setToUCallBack(conv, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &error);
  const std::string kind = argv[2];
  if (kind == "single") {
    for (int b = 0x80; b <= 0xFF; ++b) {
      char byte = static_cast<char>(b);
      print(b - 0x80, decode(conv, &byte, 1));
    }
  } else if (kind == "gb18030-four") {
    // The BMP part of the four-byte form; the decoder computes the rest itself.
    for (long p = 0; p <= 39419; ++p) {
      char seq[4] = {static_cast<char>(0x81 + p / 12600), static_cast<char>(0x30 + p / 1260 % 10),
                     static_cast<char>(0x81 + p / 10 % 126), static_cast<char>(0x30 + p % 10)};
      print(p, decode(conv, seq, 4));
    }
  } else {
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
      for (int trail = 0x40; trail <= 0xFE; ++trail) {
        long p = -1;
        if (kind == "shift_jis") {
          if (lead > 0xFC || (lead >= 0xA0 && lead < 0xE0) || trail == 0x7F || trail > 0xFC)
            continue;
          p = (lead - (lead < 0xA0 ? 0x81 : 0xC1)) * 188 + trail - (trail < 0x7F ? 0x40 : 0x41);
          if (p >= 8836 && p <= 10715)
            continue; // the decoder maps these to U+E000 itself
        } else if (kind == "euc-kr") {
          if (trail < 0x41)
            continue;
          p = (lead - 0x81) * 190 + trail - 0x41;
        } else if (kind == "big5") {
          if (trail > 0x7E && trail < 0xA1)
            continue;
          p = (lead - 0x81) * 157 + trail - (trail < 0x7F ? 0x40 : 0x62);
        } else if (kind == "gb18030") {
          if (trail == 0x7F)
            continue;
          p = (lead - 0x81) * 190 + trail - (trail < 0x7F ? 0x40 : 0x41);
        } else {
          return 2;
        }
        char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
        print(p, decode(conv, pair, 2));
      }
    }
  }
  ucnv_close(conv);
  return 0;
}
