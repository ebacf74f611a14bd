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

// A DocumentAtom body naming the notes master and the handout master by persist id.
ByteVector document_atom(std::uint32_t notes_master, std::uint32_t handout_master) {
  ByteVector body;
  for (std::uint32_t v : {5760u, 4320u, 4762u, 6735u, 1u, 2u, notes_master, handout_master})
    testing::add32(body, v);
  testing::add_bytes(body, ByteVector(8, 0));
  return record(0x0001, 0x03E9, body);
}
// A PersistDirectoryAtom with one entry: ids from `first` on, at these offsets.
ByteVector persist_directory(std::uint32_t first, const std::vector<std::uint32_t>& offsets) {
  ByteVector body;
  testing::add32(body, first | static_cast<std::uint32_t>(offsets.size()) << 20);
  for (std::uint32_t offset : offsets)
    testing::add32(body, offset);
  return record(0, 0x1772, body);
}

// Before, only the slide masters were passed over: the notes master's and the handout master's
// placeholder texts ("Click to edit the notes format") were indexed for nearly every file.
TEST(PptText, NotesAndHandoutMastersArePassedOver) {
  const ByteVector document = container(0x03E8, {document_atom(2, 0)});
  const ByteVector notes_master = container(0x03F0, {chars(u"Click to edit the notes format")});
  const ByteVector slide = container(0x03EE, {chars(u"Slide text")});
  const ByteVector handout = container(0x0FC9, {chars(u"Header")});
  const ByteVector notes = container(0x03F0, {chars(u"Speaker note")});
  const auto at = [](std::initializer_list<const ByteVector*> before) {
    std::uint32_t offset = 0;
    for (const ByteVector* part : before)
      offset += static_cast<std::uint32_t>(part->size());
    return offset;
  };
  const std::uint32_t master_at = at({&document});
  const std::uint32_t notes_at = at({&document, &notes_master, &slide, &handout});
  struct Case {
    const char* name;
    ByteVector stream;
    std::string_view text;
  };
  const Case cases[] = {
      {"the notes master where the directory puts it",
       join({document, notes_master, slide, handout, notes,
             persist_directory(1, {0, master_at, notes_at})}),
       "Slide text\nSpeaker note\n"},
      // The notes master's id points where no record starts: both Notes containers are read.
      {"every other notes container is a slide's",
       join({document, notes_master, slide, handout, notes,
             persist_directory(1, {0, notes_at + 1, notes_at})}),
       "Click to edit the notes format\nSlide text\nSpeaker note\n"},
      {"no persist directory, no notes master known", join({document, notes_master, slide, notes}),
       "Click to edit the notes format\nSlide text\nSpeaker note\n"},
      {"a directory cut short",
       join({document, notes_master, slide, record(0, 0x1772, {1, 0, 0x30, 0})}),
       "Click to edit the notes format\nSlide text\n"},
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

// LibreOffice writes a notes master holding "*" placeholders for the slide image and numbers;
// only the slides' and their notes' texts are the document's.
TEST(PptText, LibreOfficePresentationWithNotes) {
  auto bytes = testing::read_fixture("ppt/notes.ppt");
  auto file = formats::CompoundFile::open(bytes);
  ASSERT_TRUE(file.has_value());
  auto text = read_legacy_ppt(*file);
  ASSERT_TRUE(text.has_value()) << text.error().message;
  EXPECT_EQ(*text, "Field trip\nMeet at the gate\nLunch\nSandwiches for all\n"
                   "Remind everyone about the tickets\nAsk who needs a vegetarian one\n");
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
