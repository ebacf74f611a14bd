// PDF text strings (see text_string.h).
#include "pdf/text_string.h"

namespace vemra::pdf {

std::string decode_text_string(std::string_view bytes) {
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFE &&
      static_cast<unsigned char>(bytes[1]) == 0xFF) {
    return decode_utf16be(bytes.substr(2));
  }
  std::string out;
  out.reserve(bytes.size());
  // The cast keeps bytes from 0x80 up from turning negative where char is signed; byte E9 is
  // passed on as 0xE9.
  for (char c : bytes)
    append_utf8(out, static_cast<unsigned char>(c));
  return out;
}

} // namespace vemra::pdf
