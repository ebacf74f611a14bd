// The Word 97-2003 preview reader on documents built byte by byte: the header checks, the pieces
// and their text, the Word 6 and 95 text path, the dispatch, and the limits on hostile files.
#include "render/text/word97/word97_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <variant>
#include <vector>

#include "base/deadline.h"
#include "render/render.h"
#include "render/text/word97/word97_drawings.h"
#include "render/text/word97/word97_builder.h"
#include "render/text/word97/word97_doc.h"

namespace vemra::render {
namespace {

using testing::ByteVector;
using testing::CfbNode;
using testing::DocBuilder;

std::string flow_dump(const Document& doc) {
  return dump_blocks(std::get<Flow>(doc.content));
}

std::string flow_of(const DocBuilder& builder) {
  auto doc = render_legacy_doc(builder.bytes(), {});
  if (!doc)
    return "error: " + doc.error().reason;
  return flow_dump(*doc);
}

std::vector<std::uint8_t> cfb_of(std::vector<CfbNode> nodes) {
  return testing::build_cfb(nodes).bytes;
}

ByteVector word_header(std::size_t size, std::uint16_t ident, std::uint16_t nfib,
                       std::uint16_t flags) {
  ByteVector v(size, 0);
  if (size >= 2)
    testing::put16(v, 0, ident);
  if (size >= 4)
    testing::put16(v, 2, nfib);
  if (size >= 12)
    testing::put16(v, 10, flags);
  v.resize(size);
  return v;
}

TEST(Word97Reader, HeaderChecks) {
  const RenderError damaged = RenderError::unreadable("the Word document header is damaged");
  DocBuilder no_table;
  no_table.table_present = false;
  no_table.text8("x\r");
  DocBuilder encrypted;
  encrypted.flags = 0x0100;
  DocBuilder clx_outside;
  clx_outside.text8("x\r");
  clx_outside.set_pair(33, 10, 0x10000);
  DocBuilder cut_piece;
  cut_piece.raw_piece(10, 0x40000000 | (2 * 0x3FC)); // 8-bit text from byte 0x3FC: past the end
  DocBuilder cut_at_end;
  cut_at_end.raw_piece(1, 0x40000000 | (2 * DocBuilder::kFibSize)); // the byte after the stream
  struct Case {
    const char* name;
    std::vector<std::uint8_t> file;
    RenderError expected;
  };
  const Case cases[] = {
      {"no WordDocument", cfb_of({CfbNode::stream(u"Other", "x")}),
       RenderError::unreadable("a part of the Office file is missing or damaged")},
      {"one byte", cfb_of({CfbNode::stream(u"WordDocument", word_header(1, 0, 0, 0))}), damaged},
      {"11 bytes", cfb_of({CfbNode::stream(u"WordDocument", word_header(11, 0xA5EC, 193, 0))}),
       damaged},
      {"another ident",
       cfb_of({CfbNode::stream(u"WordDocument", word_header(512, 0xA5DB, 193, 0))}),
       RenderError::unreadable("this is not a Word document Vemra can read")},
      {"encrypted", encrypted.bytes(), RenderError::password_protected()},
      {"FIB too short for the piece table",
       cfb_of({CfbNode::stream(u"WordDocument", word_header(300, 0xA5EC, 193, 0))}), damaged},
      {"no table stream", no_table.bytes(),
       RenderError::unreadable("a part of the Office file is missing or damaged")},
      {"piece table outside the table stream", clx_outside.bytes(),
       RenderError::unreadable("the Word document text table is damaged")},
      {"a piece past the stream", cut_piece.bytes(),
       RenderError::unreadable("the Word document text is cut short")},
      {"a piece one byte past the stream", cut_at_end.bytes(),
       RenderError::unreadable("the Word document text is cut short")},
      {"not a compound file", ByteVector{1, 2, 3},
       RenderError::unreadable("the Office file's container is damaged")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto doc = render_legacy_doc(c.file, {});
    ASSERT_FALSE(doc.has_value());
    EXPECT_EQ(doc.error(), c.expected);
  }
}

TEST(Word97Reader, PiecesAndText) {
  struct Case {
    const char* name;
    DocBuilder doc;
    std::string flow;
  };
  std::vector<Case> cases;
  {
    DocBuilder b;
    b.text8("Hello\r");
    cases.push_back({"one 8-bit piece", b, "paragraph\n  run \"Hello\"\n"});
  }
  {
    DocBuilder b;
    b.text8("\x93quoted\x94 \x80\r");
    cases.push_back({"windows-1252", b, "paragraph\n  run \"\u201Cquoted\u201D \u20AC\"\n"});
  }
  {
    DocBuilder b;
    b.text8("8-bit and ").text16(u"UTF-16 \u00E9\r");
    cases.push_back(
        {"two pieces of both kinds", b, "paragraph\n  run \"8-bit and UTF-16 \u00E9\"\n"});
  }
  {
    DocBuilder b;
    b.text16(u"a\U0001F600b\xDC00"
             u"c\r");
    cases.push_back({"surrogates", b, "paragraph\n  run \"a\U0001F600b\uFFFDc\"\n"});
  }
  {
    // Two pieces that point at the same bytes: each shows them.
    DocBuilder b;
    const std::uint32_t at = b.append_word(std::string_view("twice\r"));
    b.raw_piece(6, 0x40000000 | (2 * at)).raw_piece(6, 0x40000000 | (2 * at));
    cases.push_back(
        {"overlapping pieces", b, "paragraph\n  run \"twice\"\nparagraph\n  run \"twice\"\n"});
  }
  {
    // A piece whose last byte is the stream's last byte.
    DocBuilder b;
    b.text8("end\r");
    cases.push_back({"piece up to the stream end", b, "paragraph\n  run \"end\"\n"});
  }
  {
    DocBuilder b;
    b.text8("no mark");
    cases.push_back({"a story without a mark", b, "paragraph\n  run \"no mark\"\n"});
  }
  {
    DocBuilder b;
    cases.push_back({"no pieces", b, ""});
  }
  for (const Case& c : cases) {
    EXPECT_EQ(flow_of(c.doc), c.flow) << c.name;
  }
}

TEST(Word97Reader, ClxAndPieceUnits) {
  // lcb 16 holds one piece; 15 and 17 fail; a Prc whose length runs past fails.
  const auto clx = [](std::uint32_t lcb, std::size_t extra) {
    ByteVector v{2};
    testing::add_bytes(v, testing::le32(lcb));
    testing::add_bytes(v, testing::cat({testing::le32(0), testing::le32(3), testing::le16(0),
                                        testing::le32(0x40000800), testing::le16(0)}));
    v.resize(v.size() + extra, 0);
    v.resize(5 + lcb + extra);
    return v;
  };
  auto one = parse_doc_clx(clx(16, 0));
  ASSERT_TRUE(one.has_value());
  ASSERT_EQ(one->size(), 1u);
  EXPECT_EQ((*one)[0].offset, 1024u);
  EXPECT_EQ((*one)[0].byte_len, 3u);
  EXPECT_FALSE((*one)[0].unicode);
  EXPECT_FALSE(parse_doc_clx(clx(15, 0)).has_value());
  EXPECT_FALSE(parse_doc_clx(clx(17, 0)).has_value());
  EXPECT_FALSE(parse_doc_clx(ByteVector{1, 9, 0, 1, 2}).has_value());
  EXPECT_FALSE(parse_doc_clx(ByteVector{}).has_value());

  // Stored CPs that leave a gap are laid end to end; decreasing ones give an empty piece.
  ByteVector gaps{2};
  testing::add_bytes(gaps, testing::le32(4 + 12 * 3));
  for (std::uint32_t cp : {0u, 5u, 20u, 10u})
    testing::add_bytes(gaps, testing::le32(cp));
  for (int i = 0; i < 3; ++i)
    testing::add_bytes(gaps,
                       testing::cat({testing::le16(0), testing::le32(0x100), testing::le16(0)}));
  auto pieces = parse_doc_clx(gaps);
  ASSERT_TRUE(pieces.has_value());
  EXPECT_EQ((*pieces)[1].first_cp, 5u);
  EXPECT_EQ((*pieces)[1].char_count, 15u);
  EXPECT_EQ((*pieces)[1].byte_len, 30u);
  EXPECT_EQ((*pieces)[2].char_count, 0u);
  EXPECT_EQ((*pieces)[2].first_cp, 20u);
}

TEST(Word97Reader, Word6And95Text) {
  // fComplex clear: the bytes from fcMin to fcMac.
  const auto plain = [](std::uint32_t fc_min, std::uint32_t fc_mac, std::size_t size,
                        std::string_view text) {
    ByteVector v = word_header(size, 0xA5DC, 101, 0);
    testing::put32(v, 24, fc_min);
    testing::put32(v, 28, fc_mac);
    testing::put_bytes(v, fc_min, text);
    v.resize(size);
    return cfb_of({CfbNode::stream(u"WordDocument", v)});
  };
  // fComplex set: a Clx in the stream at 0x200 with one piece whose fc has bit 30.
  const auto fast_saved = [](std::size_t size, std::uint32_t fc) {
    ByteVector v = word_header(size, 0xA5EC, 104, 0x0004);
    ByteVector clx{2};
    testing::add_bytes(clx, testing::le32(16));
    testing::add_bytes(clx, testing::cat({testing::le32(0), testing::le32(6), testing::le16(0),
                                          testing::le32(fc), testing::le16(0)}));
    testing::put32(v, 352, 0x200);
    testing::put32(v, 356, static_cast<std::uint32_t>(clx.size()));
    testing::put_bytes(v, 0x200,
                       std::string_view(reinterpret_cast<const char*>(clx.data()), clx.size()));
    testing::put_bytes(v, 0x300, "Piece\r");
    v.resize(std::max<std::size_t>(size, v.size()));
    v.resize(size);
    return cfb_of({CfbNode::stream(u"WordDocument", v)});
  };
  struct Case {
    const char* name;
    std::vector<std::uint8_t> file;
    std::string expected; // the flow dump, or the error's reason
  };
  const Case cases[] = {
      {"plain text", plain(0x100, 0x10C, 0x200, "Word 6 \x80x\rok"),
       "paragraph\n  run \"Word 6 \u20ACx\"\nparagraph\n  run \"ok\"\n"},
      {"fcMin equal to fcMac", plain(0x100, 0x100, 0x200, "x"), ""},
      {"fcMac below fcMin", plain(0x100, 0x80, 0x200, "x"), ""},
      {"fcMac past the stream", plain(0x100, 2048, 2000, "x"),
       "error: the Word document text is cut short"},
      {"shorter than 32 bytes", plain(0, 0, 31, ""), "error: the Word document header is damaged"},
      {"fast-saved", fast_saved(0x400, 0x40000000 | 0x300), "paragraph\n  run \"Piece\"\n"},
      {"fast-saved piece without bit 30", fast_saved(0x400, 0x300), "paragraph\n  run \"Piece\"\n"},
      {"fast-saved, 359 bytes", fast_saved(359, 0x300),
       "error: the Word document header is damaged"},
      {"fast-saved piece past the stream", fast_saved(0x304, 0x300),
       "error: the Word document text is cut short"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto doc = render_legacy_doc(c.file, {});
    const std::string got = doc ? flow_dump(*doc) : "error: " + doc.error().reason;
    EXPECT_EQ(got, c.expected);
    if (doc) {
      EXPECT_FALSE(doc->page.has_value()); // the Word 6/95 path has no page geometry
      EXPECT_TRUE(doc->page_setup.sections.empty());
      EXPECT_TRUE(doc->notes.empty());
    }
  }
}

TEST(Word97Reader, NFibChoosesThePath) {
  // nFib 192 reads fcMin..fcMac; 193 reads the piece table.
  DocBuilder b;
  b.text8("pieces\r");
  for (std::uint16_t nfib : {192, 193}) {
    DocBuilder d = b;
    d.nfib = nfib;
    testing::put32(d.word(), 24, DocBuilder::kFibSize);
    testing::put32(d.word(), 28, DocBuilder::kFibSize + 3);
    auto doc = render_legacy_doc(d.bytes(), {});
    ASSERT_TRUE(doc.has_value()) << nfib;
    EXPECT_EQ(flow_dump(*doc),
              nfib == 192 ? "paragraph\n  run \"pie\"\n" : "paragraph\n  run \"pieces\"\n")
        << nfib;
    EXPECT_EQ(doc->page.has_value(), nfib == 193);
  }
}

TEST(Word97Reader, TableStreamByFlag) {
  // fWhichTblStm set reads "/1Table"; a "/0Table" beside it is ignored.
  DocBuilder b;
  b.flags = 0x0200;
  b.text8("one\r");
  b.extra_streams.push_back(CfbNode::stream(u"0Table", "garbage"));
  EXPECT_EQ(flow_of(b), "paragraph\n  run \"one\"\n");
}

TEST(Word97Reader, DefaultPageWithoutSections) {
  DocBuilder b;
  b.text8("x\r");
  auto doc = render_legacy_doc(b.bytes(), {});
  ASSERT_TRUE(doc.has_value());
  ASSERT_TRUE(doc->page.has_value());
  EXPECT_EQ(doc->page->width, 612);
  EXPECT_EQ(doc->page->height, 792);
  EXPECT_EQ(doc->page->margin_left, 90);
  EXPECT_EQ(doc->page->margin_top, 72);
  EXPECT_EQ(doc->page_setup.header_distance, 36);
  EXPECT_TRUE(doc->notes.empty());
}

TEST(Word97Reader, TheDispatchRendersDocFiles) {
  DocBuilder b;
  b.text8("Through the sniffer\r");
  auto doc = sniff_and_read(b.bytes(), "doc", {});
  ASSERT_TRUE(doc.has_value());
  EXPECT_EQ(flow_dump(*doc), "paragraph\n  run \"Through the sniffer\"\n");
}

// Before the cap, a piece table of a few hundred bytes over a 1 MiB stream could ask for billions
// of characters: every piece pointed at the same megabyte.
TEST(Word97Reader, TheTextStopsAtItsCap) {
  DocBuilder b;
  const std::string block(1 << 20, 'a');
  const std::uint32_t at = b.append_word(block);
  for (int i = 0; i < 6; ++i)
    b.raw_piece(1 << 20, 0x40000000 | (2 * at));
  auto doc = render_legacy_doc(b.bytes(), {});
  ASSERT_TRUE(doc.has_value());
  ASSERT_EQ(doc->notes.size(), 1u);
  EXPECT_EQ(doc->notes[0], "This document is long, so only the first part is shown.");
  std::size_t chars = 0;
  for (const Block& block : std::get<Flow>(doc->content))
    for (const render::Run& run : std::get<Paragraph>(block.variant()).runs)
      chars += run.text.size();
  EXPECT_EQ(chars, kDocMaxChars);

  // The same on the Word 6 and 95 path, through a fast-saved piece table.
  ByteVector v = word_header(0x400, 0xA5EC, 104, 0x0004);
  ByteVector clx{2};
  testing::add_bytes(clx, testing::le32(4 + 12 * 6));
  for (std::uint32_t i = 0; i <= 6; ++i)
    testing::add_bytes(clx, testing::le32(i << 20));
  for (int i = 0; i < 6; ++i)
    testing::add_bytes(clx,
                       testing::cat({testing::le16(0), testing::le32(0x400), testing::le16(0)}));
  testing::put32(v, 352, 0x200);
  testing::put32(v, 356, static_cast<std::uint32_t>(clx.size()));
  std::copy(clx.begin(), clx.end(), v.begin() + 0x200);
  testing::add_bytes(v, block);
  auto old = render_legacy_doc(cfb_of({CfbNode::stream(u"WordDocument", v)}), {});
  ASSERT_TRUE(old.has_value());
  ASSERT_EQ(old->notes.size(), 1u);
  chars = 0;
  for (const Block& block : std::get<Flow>(old->content))
    for (const render::Run& run : std::get<Paragraph>(block.variant()).runs)
      chars += run.text.size();
  EXPECT_EQ(chars, kDocMaxChars);
}

// Offsets and lengths from the file were added in 32 bits: a piece table at an fc near 4 GiB, or
// a UTF-16 piece there, wrapped around to the start of the stream and read bytes nothing named.
TEST(Word97Reader, FileOffsetsDoNotWrap) {
  DocBuilder clx;
  clx.text8("x\r");
  clx.set_pair(33, 0xFFFFFFF0, 0x20);
  auto table = render_legacy_doc(clx.bytes(), {});
  ASSERT_FALSE(table.has_value());
  EXPECT_EQ(table.error(), RenderError::unreadable("the Word document text table is damaged"));

  DocBuilder piece;
  piece.raw_piece(2, 0xFFFFFFFE); // UTF-16 from byte 0xFFFFFFFE: four bytes
  auto text = render_legacy_doc(piece.bytes(), {});
  ASSERT_FALSE(text.has_value());
  EXPECT_EQ(text.error(), RenderError::unreadable("the Word document text is cut short"));
}

// Before the budget, a document of page breaks made one block per character without end.
TEST(Word97Reader, TheBlockBudgetEndsTheFlowWithTheNote) {
  DocBuilder b;
  b.text8(std::string(kDocBlockBudget + 10, '\x0C'));
  auto doc = render_legacy_doc(b.bytes(), {});
  ASSERT_TRUE(doc.has_value());
  EXPECT_EQ(std::get<Flow>(doc->content).size(), kDocBlockBudget);
  ASSERT_EQ(doc->notes.size(), 1u);
  EXPECT_EQ(doc->notes[0], "This document is long, so only the first part is shown.");
}

// Object prints are charged to the picture limit and the document's picture total, each its
// whole size: directory entries that all name one sector chain copy it only until the total is
// spent (before, 200 entries copied the file 200 times).
TEST(Word97Reader, ObjectPrintsAreChargedToThePictureTotal) {
  constexpr std::size_t kPrints = 200;
  constexpr std::size_t kSize = 1u << 20;
  std::vector<CfbNode> pool;
  pool.push_back(
      CfbNode::folder(u"_0", {CfbNode::stream(u"EPRINT", std::vector<std::uint8_t>(kSize, 1))}));
  for (std::size_t i = 1; i < kPrints; ++i) {
    std::u16string name = u"_";
    for (char c : std::to_string(i))
      name += static_cast<char16_t>(c);
    pool.push_back(CfbNode::folder(name, {CfbNode::stream(u"EPRINT", "small")}));
  }
  testing::CfbImage image = testing::build_cfb({CfbNode::folder(u"ObjectPool", pool)});
  // Every small print's entry names the big one's chain and size.
  const std::uint32_t start = image.chains.at("/ObjectPool/_0/EPRINT").front();
  for (std::size_t i = 1; i < kPrints; ++i) {
    const std::uint32_t id = image.ids.at("/ObjectPool/_" + std::to_string(i) + "/EPRINT");
    const std::size_t at = 512 * (1 + std::size_t{image.dir_sectors[id / 4]}) + 128 * (id % 4);
    testing::put32(image.bytes, at + 116, start);
    testing::put32(image.bytes, at + 120, static_cast<std::uint32_t>(kSize));
  }
  auto file = formats::CompoundFile::open(image.bytes);
  ASSERT_TRUE(file);
  const auto count = [&](std::uint64_t picture_limit) {
    std::uint64_t total = 0;
    const auto prints = read_object_prints(*file, picture_limit);
    for (const ObjectPrint& print : prints) {
      EXPECT_EQ(print.bytes.size(), kSize);
      total += print.bytes.size();
    }
    EXPECT_LE(total, kMaxDocumentPictureBytes);
    return prints.size();
  };
  EXPECT_EQ(count(8u << 20), kMaxDocumentPictureBytes / kSize);
  // Larger than the largest picture: none.
  EXPECT_EQ(count(kSize - 1), 0u);
}

// Anchors with cTxbx 0 find their text-box story by the shape id its record names, the first
// story naming it deciding, over as many anchors and stories as a file may hold; the linking gives
// up at the reader thread's deadline. It searched every story for every anchor, with no deadline.
TEST(Word97Reader, TextBoxAnchorsFindTheirStoriesByShape) {
  const auto anchor = [](std::int32_t spid, std::int32_t text_box) {
    ShapeAnchor a;
    a.spid = spid;
    a.text_box = text_box;
    return a;
  };
  DocReader reader;
  reader.textbox_shape_ids = {0, 7, 9, 7};
  reader.anchors = {anchor(7, 0), anchor(9, -1), anchor(9, 3), anchor(0, 0), anchor(5, 0)};
  link_text_boxes(reader);
  std::vector<std::int32_t> linked;
  for (const ShapeAnchor& a : reader.anchors)
    linked.push_back(a.text_box);
  // The first story of shape 7; a number already given stays; no shape, or a shape no story
  // names, links nothing.
  EXPECT_EQ(linked, (std::vector<std::int32_t>{2, 3, 3, 0, 0}));

  DocReader many;
  for (std::int32_t i = 1; i <= static_cast<std::int32_t>(kMaxShapeAnchors); ++i) {
    many.textbox_shape_ids.push_back(10000 + i);
    many.anchors.push_back(anchor(10000 + static_cast<std::int32_t>(kMaxShapeAnchors) + 1 - i, 0));
  }
  DocReader late = many;
  link_text_boxes(many);
  EXPECT_EQ(many.anchors.front().text_box, static_cast<std::int32_t>(kMaxShapeAnchors));
  EXPECT_EQ(many.anchors.back().text_box, 1);
  {
    const ScopedReaderDeadline passed(std::chrono::steady_clock::now() - std::chrono::seconds(1));
    link_text_boxes(late);
  }
  EXPECT_TRUE(std::all_of(late.anchors.begin(), late.anchors.end(),
                          [](const ShapeAnchor& a) { return a.text_box == 0; }));
}

} // namespace
} // namespace vemra::render
