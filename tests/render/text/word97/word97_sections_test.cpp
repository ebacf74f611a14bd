// Word 97 sections and headers: the section table, the SEPX sprms, the first section's page, and
// how header sets become the model's sections.
#include <gtest/gtest.h>

#include "render/text/word97/word97_builder.h"
#include "render/text/word97/word97_doc.h"
#include "render/text/word97/word97_reader.h"

namespace vemra::render {
namespace {

using testing::ByteVector;
using testing::cat;
using testing::DocBuilder;
using testing::le16;
using testing::le32;
using testing::sprm16;
using testing::sprm8;

// A section table of one SED per grpprl (an empty optional: fcSepx 0xFFFFFFFF), with the SEPXs
// in a document stream of their own.
struct SectionTables {
  ByteVector document = ByteVector(16, 0);
  ByteVector table;
};

SectionTables section_tables(const std::vector<std::optional<ByteVector>>& sepxs) {
  SectionTables t;
  for (std::size_t i = 0; i <= sepxs.size(); ++i)
    testing::add_bytes(t.table, le32(static_cast<std::uint32_t>(10 * i)));
  for (const auto& sepx : sepxs) {
    std::uint32_t fc = 0xFFFFFFFF;
    if (sepx) {
      fc = static_cast<std::uint32_t>(t.document.size());
      testing::add_bytes(t.document, cat({le16(static_cast<std::uint16_t>(sepx->size())), *sepx}));
    }
    testing::add_bytes(t.table, cat({le16(0), le32(fc), le16(0), le32(0)}));
  }
  return t;
}

TEST(Word97Sections, Records) {
  const SectionTables t = section_tables(
      {cat({sprm8(0x3009, 0), sprm8(0x300A, 1), sprm8(0x300E, 2), sprm8(0x3011, 1),
            sprm16(0x501C, 5), sprm16(0xB017, 720), sprm16(0xB018, 0)}),
       std::nullopt, cat({testing::sprm(0x7015, cat({le16(9), le16(0)})), le16(0xB017)})});
  auto sections =
      read_doc_sections(t.document, t.table, 0, static_cast<std::uint32_t>(t.table.size()));
  ASSERT_TRUE(sections.has_value());
  ASSERT_EQ(sections->size(), 3u);
  const DocSection& first = (*sections)[0];
  EXPECT_EQ(first.end_cp, 10u);
  EXPECT_FALSE(first.new_page);
  EXPECT_TRUE(first.title_page);
  EXPECT_EQ(first.page_number_format, 2);
  EXPECT_TRUE(first.restart);
  EXPECT_EQ(first.start_number, 5u);
  EXPECT_EQ(first.header_distance, 36);
  EXPECT_EQ(first.footer_distance, 0);
  // No SEPX: every default.
  EXPECT_TRUE((*sections)[1].new_page);
  EXPECT_EQ((*sections)[1].header_distance, 36);
  // A cut sprm keeps what came before it.
  EXPECT_EQ((*sections)[2].start_number, 9u);
  EXPECT_EQ((*sections)[2].end_cp, 30u);

  EXPECT_FALSE(read_doc_sections(t.document, t.table, 1, static_cast<std::uint32_t>(t.table.size()))
                   .has_value());
}

TEST(Word97Sections, Counts) {
  // lcb 20 gives one section; 35 too.
  const SectionTables t = section_tables({ByteVector{}, ByteVector{}});
  for (auto [lcb, count] : {std::pair{20u, 1u}, {35u, 1u}, {36u, 2u}, {3u, 0u}}) {
    auto sections = read_doc_sections(t.document, t.table, 0, lcb);
    ASSERT_TRUE(sections.has_value()) << lcb;
    EXPECT_EQ(sections->size(), count) << lcb;
  }
}

TEST(Word97Sections, FirstPage) {
  const auto page = [](std::optional<ByteVector> sepx) {
    const SectionTables t = section_tables({sepx});
    return first_section_page(t.document, t.table, 0, static_cast<std::uint32_t>(t.table.size()));
  };
  auto landscape = page(cat({sprm16(0xB01F, 15840), sprm16(0xB020, 12240), sprm16(0xB021, 1440),
                             sprm16(0xB022, 720), sprm16(0x9023, 0xFA60), sprm16(0x9024, 360)}));
  ASSERT_TRUE(landscape.has_value());
  EXPECT_EQ(landscape->width, 792);
  EXPECT_EQ(landscape->height, 612);
  EXPECT_EQ(landscape->margin_left, 72);
  EXPECT_EQ(landscape->margin_right, 36);
  EXPECT_EQ(landscape->margin_top, -72);
  EXPECT_EQ(landscape->margin_bottom, 18);
  // A width and then a cut operand: none, so the reader keeps the default page.
  EXPECT_FALSE(page(cat({sprm16(0xB01F, 15840), le16(0xB020), ByteVector{1}})).has_value());
  EXPECT_FALSE(page(std::nullopt).has_value());
  auto empty = page(ByteVector{});
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(empty->width, 612);
}

// PlcfHdd CPs for `sets` header sets: the separator stories empty, then per set six stories of
// which the odd header, odd footer, first header and first footer are given by `text` lengths.
ByteVector plcf_hdd(const std::vector<std::array<std::uint32_t, 6>>& sets) {
  ByteVector v;
  std::uint32_t cp = 0;
  for (int i = 0; i < 7; ++i)
    testing::add_bytes(v, le32(0));
  for (const auto& set : sets) {
    for (std::uint32_t length : set) {
      cp += length;
      testing::add_bytes(v, le32(cp));
    }
  }
  return v;
}

std::string dump_of(const std::vector<Block>& blocks) {
  return dump_blocks(blocks);
}

TEST(Word97Sections, HeaderSetsBecomeSections) {
  // Main text, then the header stories: set 0 has a header and a first-page footer, set 1 only
  // a footer (so it repeats set 0's header and first-page footer), set 2 is continuous.
  DocBuilder b;
  const std::string main = "One\x0C"
                           "Two\x0C"
                           "Three\r";
  const std::string headers = "Head\rFirst foot\rFoot 2\r";
  b.text8(main + headers);
  b.lw(3, static_cast<std::uint32_t>(main.size()));
  b.lw(5, static_cast<std::uint32_t>(headers.size()));
  // Per set: even header, odd header, even footer, odd footer, first header, first footer.
  b.pair(11, plcf_hdd({{0, 5, 0, 0, 0, 11}, {0, 0, 0, 7, 0, 0}, {0, 0, 0, 0, 0, 0}}));
  b.sections({{4, testing::sprm(0x300A, {1})},
              {8, cat({sprm8(0x3011, 1), sprm16(0x501C, 7), sprm8(0x300E, 2)})},
              {14, sprm8(0x3009, 0)}});
  auto doc = render_legacy_doc(b.bytes(), {});
  ASSERT_TRUE(doc.has_value());
  const PageSetup& setup = doc->page_setup;
  ASSERT_EQ(setup.sections.size(), 2u);
  EXPECT_EQ(dump_of(setup.sections[0].header), "paragraph\n  run \"Head\"\n");
  EXPECT_TRUE(setup.sections[0].footer.empty());
  EXPECT_EQ(dump_of(setup.sections[0].first_footer), "paragraph\n  run \"First foot\"\n");
  EXPECT_TRUE(setup.sections[0].title_page);
  EXPECT_EQ(dump_of(setup.sections[1].header), "paragraph\n  run \"Head\"\n");
  EXPECT_EQ(dump_of(setup.sections[1].footer), "paragraph\n  run \"Foot 2\"\n");
  EXPECT_EQ(dump_of(setup.sections[1].first_footer), "paragraph\n  run \"First foot\"\n");
  EXPECT_TRUE(setup.sections[1].restart_numbering);
  EXPECT_EQ(setup.sections[1].start_number, 7u);
  EXPECT_EQ(setup.sections[1].page_number_format, 2);
  EXPECT_EQ(dump_of(setup.header), "paragraph\n  run \"Head\"\n");
  EXPECT_TRUE(setup.footer.empty());
  // The section marks: section 1 ends at CP 4 and section 2 starts on a new page; section 2
  // ends at CP 8 and section 3 is continuous.
  EXPECT_EQ(dump_of(std::get<Flow>(doc->content)),
            "paragraph\n  run \"One\"\nsection_break\nparagraph\n  run \"Two\"\nparagraph\n"
            "  run \"Three\"\n");
}

TEST(Word97Sections, WhiteSpaceHeadersAreEmpty) {
  DocBuilder b;
  const std::string main = "Body\r";
  const std::string headers = "  \r\t\r";
  b.text8(main + headers);
  b.lw(3, static_cast<std::uint32_t>(main.size()));
  b.pair(11, plcf_hdd({{0, 5, 0, 0, 0, 0}}));
  b.sections({{5, {}}});
  auto doc = render_legacy_doc(b.bytes(), {});
  ASSERT_TRUE(doc.has_value());
  ASSERT_EQ(doc->page_setup.sections.size(), 1u);
  EXPECT_TRUE(doc->page_setup.sections[0].header.empty());

  // 12 CPs: no header set, so no sections whatever PlcfSed lists.
  DocBuilder twelve = b;
  ByteVector cps;
  for (int i = 0; i < 12; ++i)
    testing::add_bytes(cps, le32(0));
  twelve.pair(11, cps);
  auto none = render_legacy_doc(twelve.bytes(), {});
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->page_setup.sections.empty());
}

// The header stories begin at ccpText + ccpFtn. In 32 bits 0xFFFFFFFF + 2 wrapped to 1, and the
// header took characters of the main text; in 64 bits the stories lie past the text and are
// absent.
TEST(Word97Sections, HeaderBaseDoesNotWrap) {
  DocBuilder b;
  b.text8("Body\rHead\r");
  b.lw(3, 0xFFFFFFFF);
  b.lw(4, 2);
  b.pair(11, plcf_hdd({{0, 5, 0, 0, 0, 0}}));
  b.sections({{10, {}}});
  auto doc = render_legacy_doc(b.bytes(), {});
  ASSERT_TRUE(doc.has_value());
  ASSERT_EQ(doc->page_setup.sections.size(), 1u);
  EXPECT_TRUE(doc->page_setup.sections[0].header.empty());
  EXPECT_EQ(dump_of(std::get<Flow>(doc->content)),
            "paragraph\n  run \"Body\"\nparagraph\n  run \"Head\"\n");
}

// Before the cap, thousands of header sets each copied the previous set's stories: memory grew
// with the square of the table. Now at most one set per section is read.
TEST(Word97Sections, HeaderSetsAreCappedBySections) {
  DocBuilder b;
  const std::string main = "Body\r";
  std::string headers;
  for (int i = 0; i < 50; ++i)
    headers += "header line\r";
  b.text8(main + headers);
  b.lw(3, static_cast<std::uint32_t>(main.size()));
  std::vector<std::array<std::uint32_t, 6>> sets(20000, {0, 0, 0, 0, 0, 0});
  sets[0] = {0, static_cast<std::uint32_t>(headers.size()), 0, 0, 0, 0};
  b.pair(11, plcf_hdd(sets));
  b.sections({{5, {}}, {5, {}}, {5, {}}});
  auto doc = render_legacy_doc(b.bytes(), {});
  ASSERT_TRUE(doc.has_value());
  EXPECT_EQ(doc->page_setup.sections.size(), 3u);
  for (const Section& s : doc->page_setup.sections)
    EXPECT_EQ(s.header.size(), 50u);
  EXPECT_TRUE(doc->notes.empty());
}

} // namespace
} // namespace vemra::render
