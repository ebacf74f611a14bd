// The compound-file entry: encryption, the choice of the main stream and its failures.
#include "extract/compound_file.h"

#include <gtest/gtest.h>

#include "formats/cfb_builder.h"

namespace vemra::extract {
namespace {

using testing::CfbNode;

// Packs the nodes into an in-memory compound file and runs the reader's entry on its bytes, so a
// case lists just the streams that decide its outcome.
ReadResult read(const std::vector<CfbNode>& nodes) {
  return read_ole(testing::build_cfb(nodes).bytes);
}

TEST(CompoundFile, StreamReadMessages) {
  // 5000 bytes is above the format's 4096-byte mini-stream cutoff, so the stream gets its own
  // chain of sectors in the FAT.
  auto img = testing::build_cfb({CfbNode::stream(u"Big", std::vector<std::uint8_t>(5000, 1))});
  // 0xFFFFFFFE marks the end of a chain: the stream now stops after its first sector, short of the
  // 5000 bytes its directory entry declares. Opening still succeeds; the read reports the damage.
  img.put32(img.fat_entry_offset(img.chains.at("/Big")[0]), 0xFFFFFFFE);
  auto cf = formats::CompoundFile::open(img.bytes);
  ASSERT_TRUE(cf);
  EXPECT_EQ(read_ole_stream(*cf, "/Missing").error(),
            ReadError::corrupt("a part of the Office file is missing or damaged"));
  EXPECT_EQ(read_ole_stream(*cf, "/Big").error(),
            ReadError::corrupt("a part of the Office file is damaged"));
}

TEST(CompoundFile, Entry) {
  // Encryption outranks a main stream that is also present.
  EXPECT_EQ(read({CfbNode::stream(u"EncryptedPackage", "x"), CfbNode::stream(u"WordDocument", "")})
                .error(),
            ReadError::encrypted());
  EXPECT_EQ(read({CfbNode::stream(u"Other", "x")}).error(), ReadError::unsupported());
  // 700 zero bytes exceed the 512-byte header, so the missing signature is at fault, not the
  // length.
  EXPECT_EQ(read_ole(std::vector<std::uint8_t>(700, 0)).error(),
            ReadError::corrupt("the Office file's container is damaged"));
  // Word wins over PowerPoint; its damaged header is the result.
  EXPECT_EQ(
      read({CfbNode::stream(u"PowerPoint Document", ""), CfbNode::stream(u"WordDocument", "x")})
          .error(),
      ReadError::corrupt("the Word document's header is damaged"));
  // An empty presentation stream is a success without text or page count.
  auto empty_ppt = read({CfbNode::stream(u"PowerPoint Document", "")});
  ASSERT_TRUE(empty_ppt.has_value());
  EXPECT_EQ(empty_ppt->text, "");
  EXPECT_EQ(empty_ppt->pages, std::nullopt);
}

} // namespace
} // namespace vemra::extract
