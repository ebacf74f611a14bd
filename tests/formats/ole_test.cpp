/*
 * Checks what is read out of OLE compound files: titles and counts from property sets, the kind of
 * main stream, and the paths of PowerPoint's streams. Most tests build their input in memory,
 * passing property values through property_set_stream and stream or storage nodes through
 * build_cfb, whose image is then opened as a CompoundFile. Some damage the image between those two
 * steps by overwriting entries of its allocation table. The last test runs the same readers over
 * committed documents.
 */
#include "formats/ole.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/cfb_builder.h"
#include "formats/fixture.h"
#include "formats/property_set_builder.h"

namespace {

using namespace vemra::formats;
using namespace vemra::testing;

// Stands in for a code-page table: shows which code page the title was decoded under.
std::string tag_decoder(Bytes text, std::uint16_t code_page) {
  // The prefix makes the chosen code page part of the result, so a title with the right letters
  // but the wrong code page fails. UTF-16 titles are expected without a prefix, since they do not
  // go through this decoder.
  return "cp" + std::to_string(code_page) + ":" + std::string(text.begin(), text.end());
}

// Takes the properties through a full round trip, encoded into a stream and parsed back, so the
// title is chosen from what the parser really yields.
std::optional<std::string> title_of(const std::vector<RawProperty>& props) {
  return summary_title(parse_property_set(property_set_stream(props)), {tag_decoder, true, false});
}

TEST(OleSummary, TitleFollowsTheCodePage) {
  struct Case {
    const char* name;
    std::vector<RawProperty> props;
    std::optional<std::string> want;
  };
  // The length is given because construction from a plain literal would stop at the zero, and the
  // stored string should carry its terminator.
  const std::string report("Report\0", 7);
  // Code pages are stored as signed 16-bit values, so -535 has to be read as 65536 - 535 = 65001.
  // Without a code page the title falls back to 1252. A title of the wrong type is passed over in
  // favour of a later one, but a blank string title settles the matter and yields no title.
  for (const Case& c : {
           Case{"8-bit under 1251", {{1, vt_i2(1251)}, {2, vt_lpstr(report)}}, "cp1251:Report"},
           Case{"8-bit without code page", {{2, vt_lpstr(report)}}, "cp1252:Report"},
           Case{"code page read unsigned", {{1, vt_i2(-535)}, {2, vt_lpstr("x")}}, "cp65001:x"},
           Case{"first code page wins",
                {{1, vt_i2(1250)}, {1, vt_i2(1251)}, {2, vt_lpstr("x")}},
                "cp1250:x"},
           Case{"8-bit under 1200 is UTF-16",
                {{1, vt_i2(1200)}, {2, vt_lpstr(std::string("H\0i\0\0\0", 6))}},
                "Hi"},
           Case{"wide string",
                {{2, vt_lpwstr(u"  \u041E\u0442\u0447\u0451\u0442\0")}},
                "\u041E\u0442\u0447\u0451\u0442"},
           Case{"Int title passed over", {{2, vt_i4(5)}, {2, vt_lpstr("Later")}}, "cp1252:Later"},
           Case{"blank title decides",
                {{2, vt_lpwstr(u"  \0\0")}, {2, vt_lpstr("Later")}},
                std::nullopt},
           Case{"no title", {{1, vt_i2(1252)}}, std::nullopt},
           Case{"empty list", {}, std::nullopt},
       }) {
    EXPECT_EQ(title_of(c.props), c.want) << c.name;
  }
}

TEST(OleSummary, TitlesDecodedByTheExtractionTable) {
  // "Отчёт" in windows-1251.
  const std::string cp1251("\xCE\xF2\xF7\xB8\xF2\0", 6);
  // The same bytes are stored with and without a code page: 0xCE is a Cyrillic letter under 1251
  // and an accented Latin one under the default 1252.
  auto with_1251 =
      parse_property_set(property_set_stream({{1, vt_i2(1251)}, {2, vt_lpstr(cp1251)}}));
  auto without = parse_property_set(property_set_stream({{2, vt_lpstr(cp1251)}}));
  EXPECT_EQ(summary_title(with_1251, extraction_title_decoding()),
            "\u041E\u0442\u0447\u0451\u0442");
  EXPECT_EQ(summary_title(without, extraction_title_decoding()),
            "\u00CE\u00F2\u00F7\u00B8\u00F2"); // windows-1252
  // The byte 0xFF can never occur in UTF-8, so it becomes the replacement character while the
  // valid text before it is kept.
  auto utf8 =
      parse_property_set(property_set_stream({{1, vt_i2(-535)}, {2, vt_lpstr("caf\xC3\xA9\xFF")}}));
  EXPECT_EQ(summary_title(utf8, extraction_title_decoding()), "caf\u00E9\uFFFD");
}

TEST(OleSummary, CountsArePositiveInts) {
  // Under identifier 14 the zero, the string "9" and the negative number are each passed over
  // until 12 is reached. The slide count under 7 is a 16-bit value, which serves as well as a
  // 32-bit one.
  auto props = parse_property_set(property_set_stream(
      {{14, vt_i4(0)}, {14, vt_lpstr("9")}, {14, vt_i4(-3)}, {14, vt_i4(12)}, {7, vt_i2(4)}}));
  EXPECT_EQ(ole_count(props, kPidPageCount), 12);
  EXPECT_EQ(ole_count(props, kPidSlideCount), 4);
  // An identifier that has no row gives no count, not zero.
  EXPECT_EQ(ole_count(props, 99), std::nullopt);
}

TEST(OleSummary, MainStreamPrefersWord) {
  struct Case {
    const char* name;
    std::vector<CfbNode> streams;
    OleMainStream want;
  };
  // The Word stream is listed second in the first case, so its win comes from preference and not
  // from order. PowerPoint in turn wins over "Book". A storage has no bytes to read, so one called
  // WordDocument does not count as a main stream.
  for (const Case& c : {
           Case{"word and powerpoint",
                {CfbNode::stream(u"PowerPoint Document", "p"),
                 CfbNode::stream(u"WordDocument", "w")},
                OleMainStream::WordDocument},
           Case{"powerpoint",
                {CfbNode::stream(u"PowerPoint Document", "p"), CfbNode::stream(u"Book", "b")},
                OleMainStream::PowerPointDocument},
           Case{"old workbook", {CfbNode::stream(u"Book", "b")}, OleMainStream::Workbook},
           Case{"workbook", {CfbNode::stream(u"Workbook", "b")}, OleMainStream::Workbook},
           Case{"a storage named like a stream",
                {CfbNode::folder(u"WordDocument", {})},
                OleMainStream::None},
       }) {
    auto img = build_cfb(c.streams);
    auto cf = CompoundFile::open(img.bytes);
    // An assertion, not an expectation, because the next line dereferences the opened file.
    ASSERT_TRUE(cf) << c.name;
    EXPECT_EQ(ole_main_stream(*cf), c.want) << c.name;
  }
}

// Little-endian fields, for the records below.
struct Le {
  std::vector<std::uint8_t> bytes;
  // Returns the object itself, so a record can be written as one chain of calls in the order its
  // fields lie in the stream.
  Le& u16(std::uint16_t v) {
    bytes.push_back(static_cast<std::uint8_t>(v));
    bytes.push_back(static_cast<std::uint8_t>(v >> 8));
    return *this;
  }
  // The low half goes first: 0xE391C05F is stored as 5F C0 91 E3.
  Le& u32(std::uint32_t v) { return u16(static_cast<std::uint16_t>(v)).u16(v >> 16); }
};

// The 97 current-user record naming the newest edit; `token` is its header token.
std::vector<std::uint8_t> current_user_97(std::uint32_t edit, std::uint32_t token = 0xE391C05F,
                                          std::uint16_t version = 0x03F4) {
  // The first three fields are the 8-byte record header. Its length of 24 must equal the bytes of
  // the fields after it, 4+4+4+2+2+2+2+4, so a field added or resized here needs that number
  // changed too.
  return Le{}
      .u16(0)
      .u16(0x0FF6)
      .u32(24)
      .u32(20)
      .u32(token)
      .u32(edit)
      .u16(0)
      .u16(version)
      .u16(3)
      .u16(0)
      .u32(8)
      .bytes;
}

// A stream whose record at offset 16 is a user edit (its body is not read here).
std::vector<std::uint8_t> stream_with_edit_at_16() {
  // The leading container has an 8-byte header and 8 bytes of body, which puts the next header at
  // offset 16. That header has type 0x0FF5, the one that marks a user edit. Offset 0 holds a valid
  // record of another type, which one of the cases below relies on.
  return Le{}.u16(0xF).u16(0x03E8).u32(8).u32(0).u32(0).u16(0).u16(0x0FF5).u32(0).bytes;
}

// Fault: a file saved for PowerPoint 95 and 97 alike was read from its root, where the 95 copy
// lies, and showed no slides and gave no text; its 97 copy lies in PP97_DUALSTORAGE.
TEST(OleSummary, PowerPointStreamsOfDualFormatFiles) {
  // Expected values join the document, current-user and pictures paths with bars. The root paths
  // are also the answer when the file holds none of these streams.
  const std::string root = "/PowerPoint Document|/Current User|/Pictures";
  const std::string copy = "/PP97_DUALSTORAGE/PowerPoint Document|/PP97_DUALSTORAGE/Current User|"
                           "/PP97_DUALSTORAGE/Pictures";
  // Places the copy's nodes in a PP97_DUALSTORAGE folder beside the root's nodes. Both lists are
  // taken by value, so the shared nodes below can be reused from case to case.
  const auto dual = [](std::vector<CfbNode> root_nodes, std::vector<CfbNode> copy_nodes) {
    root_nodes.push_back(CfbNode::folder(u"PP97_DUALSTORAGE", std::move(copy_nodes)));
    return root_nodes;
  };
  // Plain text stands in for the older format: it is not a 97 record, and at 10 bytes it is too
  // short to hold anything at offset 16.
  const CfbNode old_stream = CfbNode::stream(u"PowerPoint Document", "95 records");
  const CfbNode old_user = CfbNode::stream(u"Current User", "95 user");
  const CfbNode new_stream = CfbNode::stream(u"PowerPoint Document", stream_with_edit_at_16());
  const CfbNode new_user = CfbNode::stream(u"Current User", current_user_97(16));
  const CfbNode pictures = CfbNode::stream(u"Pictures", "p");
  const std::vector<CfbNode> whole_copy = {new_stream, new_user, pictures};
  const auto user = [](std::vector<std::uint8_t> record) {
    return CfbNode::stream(u"Current User", std::move(record));
  };
  struct Case {
    const char* name;
    std::vector<CfbNode> nodes;
    std::string want;
  };
  // The root is kept when its current-user record has a known token and file version and names an
  // offset where a user edit really lies; the encrypted token passes too. Where one of these
  // fails, the copy is taken, provided it has a document stream that is not a storage. Current
  // user and pictures are then chosen one by one, so whichever the copy lacks still comes from the
  // root. An edit at 16 overruns the 10-byte old stream, and an edit at 0 lands on a record of
  // type 0x03E8.
  for (const Case& c : {
           Case{"a 97 file", {new_stream, new_user}, root},
           Case{"no streams at all", {}, root},
           Case{"a 95 root with the whole 97 copy",
                dual({old_stream, old_user, pictures}, whole_copy), copy},
           Case{"a copy without its own current user and pictures",
                dual({old_stream, old_user, pictures}, {new_stream}),
                "/PP97_DUALSTORAGE/PowerPoint Document|/Current User|/Pictures"},
           Case{"a 97 root beside a copy", dual({new_stream, new_user}, {new_stream, new_user}),
                root},
           Case{"a copy without a document stream", dual({old_stream, old_user}, {new_user}), root},
           Case{"a copy whose document is a storage",
                dual({old_stream, old_user}, {CfbNode::folder(u"PowerPoint Document", {})}), root},
           Case{"a 97 record naming an edit past the root's stream",
                dual({old_stream, new_user}, whole_copy), copy},
           Case{"a 97 record naming a record that is no edit",
                dual({new_stream, user(current_user_97(0))}, whole_copy), copy},
           Case{"an unknown header token",
                dual({new_stream, user(current_user_97(16, 0x12345678))}, whole_copy), copy},
           Case{"the encrypted header token",
                dual({new_stream, user(current_user_97(16, 0xF3D1C4DF))}, {new_stream, new_user}),
                root},
           Case{"another file version",
                dual({new_stream, user(current_user_97(16, 0xE391C05F, 0x03F3))}, whole_copy),
                copy},
           Case{"no current user at the root", dual({new_stream}, whole_copy), copy},
       }) {
    auto img = build_cfb(c.nodes);
    auto cf = CompoundFile::open(img.bytes);
    ASSERT_TRUE(cf) << c.name;
    const PowerPointStreams streams = powerpoint_streams(*cf);
    // All three paths are compared as one string, so a mixture of root and copy paths shows up in
    // the failure message.
    EXPECT_EQ(streams.document + "|" + streams.current_user + "|" + streams.pictures, c.want)
        << c.name;
  }
}

TEST(OleSummary, StreamReadMessages) {
  auto img = build_cfb({CfbNode::stream(u"Big", std::vector<std::uint8_t>(5000, 1))});
  img.put32(img.fat_entry_offset(img.chains.at("/Big")[0]), 0xFFFFFFFE);
  auto cf = CompoundFile::open(img.bytes);
  ASSERT_TRUE(cf);
  // A path that is not in the file gives an empty list of properties.
  EXPECT_TRUE(read_property_stream(*cf, "/Missing").empty());
}

// Asked for by identifier, a summary stream much larger than its table (a thumbnail) reads the
// same as the whole stream read and filtered, wherever the values lie and when it is damaged.
TEST(OleSummary, AskedPropertiesReadAsFromTheWholeStream) {
  // At over 40,000 bytes this one value dwarfs the property table and the other values, so reading
  // only what was asked for differs greatly from reading the whole stream.
  const std::vector<std::uint8_t> thumbnail = vt_lpstr(std::string(40000, 't'));
  struct Case {
    const char* name;
    std::vector<RawProperty> props;
    bool damage_tail; // break the stream's chain far past its start
  };
  // With the thumbnail first, the wanted values lie some 40,000 bytes into the stream, far from
  // the table that points at them. In "title twice" both rows must come back, including the
  // integer one, because choosing between them is left to summary_title.
  const Case cases[] = {
      {"thumbnail last",
       {{1, vt_i2(1252)}, {2, vt_lpstr("Title")}, {14, vt_i4(3)}, {17, thumbnail}},
       false},
      {"thumbnail first", {{17, thumbnail}, {1, vt_i2(1252)}, {2, vt_lpstr("Title")}}, false},
      {"title twice", {{2, vt_i4(7)}, {2, vt_lpstr("Second")}, {17, thumbnail}}, false},
      {"damaged past the start", {{1, vt_i2(1252)}, {2, vt_lpstr("Title")}, {17, thumbnail}}, true},
  };
  // The thumbnail's identifier 17 is left out on purpose, so its value is not asked for.
  const std::uint32_t ids[] = {kPidCodePage, kPidTitle, kPidPageCount};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CfbImage img =
        build_cfb({CfbNode::stream(u"\x05SummaryInformation", property_set_stream(c.props))});
    if (c.damage_tail) {
      // The image records each stream's sectors under its path, which is what the constant holds.
      const auto& chain = img.chains.at(std::string(kSummaryInformationStream));
      // Marks a sector halfway along the chain as the last one. The table and the small values
      // near the start stay intact, yet the chain is now too short for the stream's stated size.
      img.put32(img.fat_entry_offset(chain[chain.size() / 2]), 0xFFFFFFFE);
    }
    auto cf = CompoundFile::open(img.bytes);
    ASSERT_TRUE(cf);
    std::vector<Property> want;
    // The reference result: read the stream whole, then keep the wanted identifiers in the order
    // they were read.
    for (Property& p : read_property_stream(*cf, kSummaryInformationStream)) {
      if (p.id == kPidCodePage || p.id == kPidTitle || p.id == kPidPageCount)
        want.push_back(std::move(p));
    }
    // Compares values, order and duplicates, not just which identifiers are present.
    EXPECT_EQ(read_property_stream(*cf, kSummaryInformationStream, ids), want);
    // Keeps the comparison from passing on two empty lists: properties must be found in each sound
    // stream, and none in the damaged one, even though its wanted values lie before the break.
    EXPECT_EQ(want.empty(), c.damage_tail);
  }
}

TEST(OleSummary, FilesMadeByLibreOffice) {
  struct Case {
    const char* file;
    OleMainStream main;
    std::optional<std::string> title;
  };
  // LibreOffice writes 8-bit titles under code page 65001 (UTF-8) and no page or slide counts.
  for (const Case& c :
       {Case{"formats/report.doc", OleMainStream::WordDocument, "cp65001:Quarterly Report"},
        Case{"formats/cyrillic.doc", OleMainStream::WordDocument,
             "cp65001:\u041E\u0442\u0447\u0451\u0442 \u0437\u0430 "
             "\u043A\u0432\u0430\u0440\u0442\u0430\u043B"},
        Case{"formats/budget.xls", OleMainStream::Workbook, "cp65001:Budget Sheet"},
        Case{"formats/slides.ppt", OleMainStream::PowerPointDocument, "cp65001:Team Slides"}}) {
    SCOPED_TRACE(c.file);
    auto bytes = read_fixture(c.file);
    auto cf = CompoundFile::open(bytes);
    ASSERT_TRUE(cf);
    EXPECT_EQ(ole_main_stream(*cf), c.main);
    auto summary = read_property_stream(*cf, kSummaryInformationStream);
    // Shows the stream was really read, so the absent page count checked further down is not the
    // result of a failed read.
    EXPECT_FALSE(summary.empty());
    EXPECT_EQ(summary_title(summary, {tag_decoder, true, false}), c.title);
    // The extraction table must give the same text without the tag. The expected title is cut
    // after "cp65001:", which leaves its UTF-8 bytes as they are.
    if (c.title) {
      EXPECT_EQ(summary_title(summary, extraction_title_decoding()),
                c.title->substr(std::string("cp65001:").size()));
    }
    EXPECT_EQ(ole_count(summary, kPidPageCount), std::nullopt);
    // Slide counts are looked up in this second property stream, page counts in the first.
    auto document_summary = read_property_stream(*cf, kDocumentSummaryInformationStream);
    EXPECT_FALSE(document_summary.empty());
    EXPECT_EQ(ole_count(document_summary, kPidSlideCount), std::nullopt);
  }
}

} // namespace
