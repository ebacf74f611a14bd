/*
 * Hands the file's bytes to the shared decoder and wraps the string in a DocText.
 */
#include "extract/plain_text.h"

#include "formats/text_decoding.h"

namespace vemra::extract {

DocText decode_plain_text(FileBytes content) {
  return DocText{formats::decode_plain_text(content), std::nullopt, std::nullopt};
}

} // namespace vemra::extract
