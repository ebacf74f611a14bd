// One fuzz input for the Word 97 reader: a 4-byte length n, then n bytes of "/WordDocument",
// then the table stream. The streams are put into a compound file, so that the fuzzer works on
// the Word structures rather than on the container.
#pragma once

#include "extract/word97_text.h"
#include "formats/cfb_builder.h"

namespace vemra::fuzzing {

inline void word97_one(const std::uint8_t* data, std::size_t size) {
  if (size < 4)
    return;
  std::size_t n = data[0] | (data[1] << 8) | (data[2] << 16) | (std::size_t{data[3]} << 24);
  if (n > size - 4)
    n = size - 4;
  std::vector<std::uint8_t> document(data + 4, data + 4 + n);
  std::vector<std::uint8_t> table(data + 4 + n, data + size);
  bool which = document.size() > 11 && (document[11] & 0x02);
  auto image = testing::build_cfb({testing::CfbNode::stream(u"WordDocument", document),
                                   testing::CfbNode::stream(which ? u"1Table" : u"0Table", table)});
  auto file = formats::CompoundFile::open(image.bytes);
  if (!file)
    return;
  (void)extract::read_legacy_doc(*file);
  (void)extract::read_legacy_doc(*file, 8);
}

} // namespace vemra::fuzzing
