// PowerPoint 97-2003 text: the record walk over built streams, and a LibreOffice presentation.
#include "extract/ppt_text.h"

#include <gtest/gtest.h>

#include "extract/office_bytes.h"
#include "formats/cfb_builder.h"
#include "formats/fixture.h"

namespace vemra::extract {
namespace {

using testing::ByteVector;

ByteVector record(std::uint16_t version_instance, std::uint16_t type, const ByteVector& body,
                  std::optional<std::uint32_t> claimed = std::nullopt) {
  ByteVector v;
  testing::add16(v, version_instance);
  testing::add16(v, type);
  testing::add32(v, claimed.value_or(static_cast<std::uint32_t>(body.size())));
  testing::add_bytes(v, body);
  return v;
}
ByteVector container(std::uint16_t type, const std::vector<ByteVector>& children) {
  ByteVector body;
  for (const ByteVector& c : children)
    testing::add_bytes(body, c);
  return record(0x000F, type, body);
}
ByteVector chars(std::u16string_view text) {
  std::string bytes = testing::utf16le(text);
  return record(0, 0x0FA0, ByteVector(bytes.begin(), bytes.end()));
}
ByteVector latin(std::string_view text) {
  return record(0, 0x0FA8, ByteVector(text.begin(), text.end()));
}
ByteVector join(const std::vector<ByteVector>& parts) {
  ByteVector out;
  for (const ByteVector& p : parts)
    testing::add_bytes(out, p);
  return out;
}

TEST(PptText, RecordWalk) {
  struct Case {
    const char* name;
    ByteVector stream;
    std::string_view text;
  };
  const Case cases[] = {
      {"slides and notes, masters skipped",
       join({container(0x03E8, {container(0x03F8, {chars(u"Master text")}),
                                container(0x03EE, {chars(u"Slide title"), latin("Body")})}),
             container(0x03F0, {chars(u"A note")})}),
       "Slide title\nBody\nA note\n"},
      {"repeats and blanks once", join({chars(u"Title"), chars(u" Title "), chars(u"\x0b")}),
       "Title\n"},
      {"latin bytes are not windows-1252", latin("caf\xe9\x93!"), "caf\u00E9!\n"},
      {"vertical tab and return are line feeds",
       chars(u"a\x0b"
             u"b\rc"),
       "a\nb\nc\n"},
      {"empty stream", {}, ""},
      {"damaged later record keeps what came before",
       join({chars(u"kept"), record(0, 0x0FA0, {}, 1000)}), "kept\n"},
      {"container longer than the stream is still walked",
       record(0x000F, 0x03EE, chars(u"inside"), 5000), "inside\n"},
  };
  for (const Case& c : cases) {
    auto text = ppt_stream_text(c.stream);
    ASSERT_TRUE(text.has_value()) << c.name;
    EXPECT_EQ(*text, c.text) << c.name;
  }
}

TEST(PptText, DamagedStreams) {
  const ReadError damaged = ReadError::corrupt("the PowerPoint file is damaged");
  EXPECT_EQ(ppt_stream_text(ByteVector(5, 0)).error(), damaged);
  EXPECT_EQ(ppt_stream_text(record(0, 0x0FA0, {}, 100)).error(), damaged);
}

TEST(PptText, EncryptedAndMissingStreams) {
  auto encrypted = testing::build_cfb({testing::CfbNode::stream(u"PowerPoint Document", "x"),
                                       testing::CfbNode::stream(u"EncryptedSummary", "x")});
  auto file = formats::CompoundFile::open(encrypted.bytes);
  ASSERT_TRUE(file.has_value());
  EXPECT_EQ(read_legacy_ppt(*file).error(), ReadError::encrypted());
  auto missing = testing::build_cfb({testing::CfbNode::stream(u"Other", "x")});
  auto other = formats::CompoundFile::open(missing.bytes);
  ASSERT_TRUE(other.has_value());
  EXPECT_EQ(read_legacy_ppt(*other).error(),
            ReadError::corrupt("a part of the Office file is missing or damaged"));
}

// Fault: a file saved for PowerPoint 95 and 97 alike was read from its root, where the 95 copy
// lies, and gave no text; its 97 copy lies in PP97_DUALSTORAGE. A root that is a 97
// presentation (its current-user record names a user edit in it) is read as before.
TEST(PptText, DualFormatFilesGiveTheir97CopysText) {
  using testing::CfbNode;
  const ByteVector copy = container(0x03EE, {chars(u"From the 97 copy")});
  // A root stream with a text of its own and a user edit at offset 12, and a 97 current-user
  // record naming that edit.
  const ByteVector root = join(
      {record(0, 0x0FA8, ByteVector{'R', 'o', 'o', 't'}), record(0, 0x0FF5, ByteVector(28, 0))});
  ByteVector user_97;
  testing::add16(user_97, 0);
  testing::add16(user_97, 0x0FF6);
  for (std::uint32_t v : {24u, 20u, 0xE391C05Fu, 12u})
    testing::add32(user_97, v);
  for (std::uint16_t v : {0, 0x03F4, 3, 0})
    testing::add16(user_97, v);
  testing::add32(user_97, 8);
  struct Case {
    const char* name;
    CfbNode root_user;
    std::string_view text;
  };
  for (const Case& c : {
           Case{"a 95 root", CfbNode::stream(u"Current User", "95 user"), "From the 97 copy\n"},
           Case{"a 97 root", CfbNode::stream(u"Current User", user_97), "Root\n"},
       }) {
    auto img = testing::build_cfb(
        {CfbNode::stream(u"PowerPoint Document", root), c.root_user,
         CfbNode::folder(u"PP97_DUALSTORAGE", {CfbNode::stream(u"PowerPoint Document", copy)})});
    auto file = formats::CompoundFile::open(img.bytes);
    ASSERT_TRUE(file.has_value()) << c.name;
    auto text = read_legacy_ppt(*file);
    ASSERT_TRUE(text.has_value()) << c.name;
    EXPECT_EQ(*text, c.text) << c.name;
  }
}

TEST(PptText, LibreOfficePresentation) {
  auto bytes = testing::read_fixture("office/deck.ppt");
  auto file = formats::CompoundFile::open(bytes);
  ASSERT_TRUE(file.has_value());
  auto text = read_legacy_ppt(*file);
  ASSERT_TRUE(text.has_value()) << text.error().message;
  for (const char* part : {"Launch plan", "Build the product", "Timeline", "Запуск в марте 三月",
                           "Questions", "Speaker note for the first slide"}) {
    EXPECT_NE(text->find(part), std::string::npos) << part << "\n" << *text;
  }
}

} // namespace
} // namespace vemra::extract
