// Flow pages: the page splits, numbering through sections, headers and footers with their
// cache and distances, page borders, and the page fields.
#include <gtest/gtest.h>

#include "render/html/model_builders.h"

namespace vemra::render {
namespace {

using testing::body_of;
using testing::flow_document;
using testing::paragraph_of;

// The slices are half-open block ranges and a break belongs to no page. In "a page break between
// two paragraphs" the blocks are 0, 1 and 2, the break is block 1, and the pages are [0,1) and
// [2,3).
TEST(FlowPages, SplitPages) {
  struct Case {
    const char* name;
    std::vector<Block> blocks;
    // Each expected slice reads section, starts_section, begin, end. starts_section is true on the
    // first page of a section only, so a page opened by a plain page break has false.
    std::vector<html::PageSlice> pages;
  };
  // A break closes the page before it, and a new page follows only if blocks remain. With two
  // breaks alone, block 0 closes the empty page [0,0), block 1 closes [1,1), and nothing is left
  // for a third page.
  const Case cases[] = {
      {"no blocks is one empty page", {}, {{0, true, 0, 0}}},
      {"a page break between two paragraphs",
       {paragraph_of("a"), PageBreak{}, paragraph_of("b")},
       {{0, true, 0, 1}, {0, false, 2, 3}}},
      {"a trailing break adds no page", {paragraph_of("a"), PageBreak{}}, {{0, true, 0, 1}}},
      {"two breaks make an empty page between them",
       {PageBreak{}, PageBreak{}},
       {{0, true, 0, 0}, {0, false, 1, 1}}},
      {"a section break starts the next section",
       {paragraph_of("a"), SectionBreak{}, paragraph_of("b")},
       {{0, true, 0, 1}, {1, true, 2, 3}}},
  };
  for (const auto& c : cases) {
    const auto pages = html::split_pages(c.blocks);
    // This has to be an ASSERT: the loop below indexes c.pages by the size of the actual result,
    // so a longer result would read past the expected slices.
    ASSERT_EQ(pages.size(), c.pages.size()) << c.name;
    for (std::size_t i = 0; i < pages.size(); ++i) {
      EXPECT_EQ(pages[i].section, c.pages[i].section) << c.name << " page " << i;
      EXPECT_EQ(pages[i].starts_section, c.pages[i].starts_section) << c.name << " page " << i;
      EXPECT_EQ(pages[i].begin, c.pages[i].begin) << c.name << " page " << i;
      EXPECT_EQ(pages[i].end, c.pages[i].end) << c.name << " page " << i;
    }
    // page_count works from a whole document and must agree with the split of its blocks, down to
    // one page for a document without blocks.
    EXPECT_EQ(page_count(flow_document(c.blocks)), c.pages.size()) << c.name;
  }
}

// Without a page geometry a page has neither size nor padding and no place for a header: the
// header pushed here must be missing from the output, while the page break still makes two
// numbered page elements.
TEST(FlowPages, PlainPagesWithoutGeometry) {
  Document doc = flow_document({paragraph_of("a"), PageBreak{}, paragraph_of("b")});
  doc.page_setup.header.push_back(paragraph_of("header"));
  EXPECT_EQ(
      body_of(to_html(doc, {})),
      R"~(<div class="page" id="p1"><div style="flex:1 0 auto"><p style="">a</p><div style="clear:both"></div></div></div><div class="page" id="p2"><div style="flex:1 0 auto"><p style="">b</p><div style="clear:both"></div></div></div>)~");
}

Paragraph field(const char* text) {
  return paragraph_of(text);
}

TEST(FlowPages, SectionsHeadersFootersAndNumbers) {
  // Section 0: two pages, title page with its own header; section 1 restarts at 1 in roman
  // numerals and has a header and a footer.
  Document doc =
      flow_document({paragraph_of("one"), PageBreak{}, paragraph_of("two"), SectionBreak{},
                     paragraph_of("three"), PageBreak{}, paragraph_of("four")});
  // The values after width and height are the left, right, top and bottom margins. CSS padding
  // goes top, right, bottom, left, so they come back in another order: the right margin 60 is the
  // second padding value and the left margin 50 the last.
  doc.page = PageGeometry{600, 800, 50, 60, 72, 54};
  Section first;
  // Only the section's first page takes first_header; its second page goes back to the ordinary
  // header.
  first.title_page = true;
  first.first_header.push_back(field("first \uE000/\uE001"));
  first.header.push_back(field("head \uE000/\uE001"));
  // With a header, the header distance replaces the top margin as the padding, and the header's
  // box takes up the rest so that the body still starts at the margin: 36 of padding plus a
  // minimum height of 72 - 36 = 36.
  first.header_distance = 36;
  Section second;
  second.restart_numbering = true;
  second.start_number = 1;
  second.page_number_format = 1;
  second.header.push_back(field("roman \uE000"));
  second.header_distance = 100; // deeper than the margin: the margin stays the padding
  second.footer.push_back(field("foot \uE000 of \uE001"));
  // The footer mirrors the header: the bottom padding becomes 20 and the footer's box at least 54
  // - 20 = 34 high, so the body ends at the bottom margin.
  second.footer_distance = 20;
  doc.page_setup.sections = {first, second};

  const std::string body = body_of(to_html(doc, {}));
  const std::string expected =
      R"~(<div class="page" id="p1" style="width:600pt;min-height:800pt;max-width:calc(100% - 32px);padding:36pt 60pt 54pt 50pt;display:flex;flex-direction:column"><div class="hdr" style="min-height:36pt"><p style="">first 1/4</p></div><div style="flex:1 0 auto"><p style="">one</p><div style="clear:both"></div></div></div>)~"
      R"~(<div class="page" id="p2" style="width:600pt;min-height:800pt;max-width:calc(100% - 32px);padding:36pt 60pt 54pt 50pt;display:flex;flex-direction:column"><div class="hdr" style="min-height:36pt"><p style="">head 2/4</p></div><div style="flex:1 0 auto"><p style="">two</p><div style="clear:both"></div></div></div>)~"
      R"~(<div class="page" id="p3" style="width:600pt;min-height:800pt;max-width:calc(100% - 32px);padding:72pt 60pt 20pt 50pt;display:flex;flex-direction:column"><div class="hdr" style="min-height:0pt"><p style="">roman I</p></div><div style="flex:1 0 auto"><p style="">three</p><div style="clear:both"></div></div><div class="ftr" style="min-height:34pt;display:flex;flex-direction:column;justify-content:flex-end"><p style="">foot I of 4</p></div></div>)~"
      R"~(<div class="page" id="p4" style="width:600pt;min-height:800pt;max-width:calc(100% - 32px);padding:72pt 60pt 20pt 50pt;display:flex;flex-direction:column"><div class="hdr" style="min-height:0pt"><p style="">roman II</p></div><div style="flex:1 0 auto"><p style="">four</p><div style="clear:both"></div></div><div class="ftr" style="min-height:34pt;display:flex;flex-direction:column;justify-content:flex-end"><p style="">foot II of 4</p></div></div>)~";
  EXPECT_EQ(body, expected);
}

TEST(FlowPages, PagesOutsideEverySectionUseTheDocumentsFurniture) {
  Document doc = flow_document({paragraph_of("a"), SectionBreak{}, paragraph_of("b")});
  doc.page = PageGeometry{500, 700, 72, 72, 72, 72};
  Section only;
  // Numbering starts at 7 on page 1, and page 2 goes on from there although no section describes
  // it, which is why its footer reads p8.
  only.restart_numbering = true;
  only.start_number = 7;
  doc.page_setup.sections = {only};
  doc.page_setup.footer.push_back(paragraph_of("p\uE000"));
  // The distance counts only where this footer is shown. Page 1 keeps 72 as its bottom padding,
  // while page 2 gets a footer box of 72 - 30 = 42.
  doc.page_setup.footer_distance = 30;
  const std::string body = body_of(to_html(doc, {}));
  // Page 1 is section 0 (no footer of its own), page 2 lies outside the sections: the document's
  // footer, numbering continued in decimal.
  EXPECT_NE(
      body.find(
          R"~(id="p1" style="width:500pt;min-height:700pt;max-width:calc(100% - 32px);padding:72pt 72pt 72pt 72pt;)~"),
      std::string::npos)
      << body;
  // The minimum height and the number are checked in one string, so this finds the document's
  // footer only with its own distance and the continued count.
  EXPECT_NE(
      body.find(
          R"~(<div class="ftr" style="min-height:42pt;display:flex;flex-direction:column;justify-content:flex-end"><p style="">p8</p></div>)~"),
      std::string::npos)
      << body;
}

TEST(FlowPages, PageBorders) {
  struct Case {
    const char* name;
    PageBorder border;
    PageGeometry geometry;
    const char* inset;
  };
  // Measured from the text, the inset is the smallest margin less the space: 54 - 4 = 50. Measured
  // from the page edge it is the space itself, 24. A space larger than the smallest margin, 20 -
  // 40, stops at 0 so that the border stays on the page.
  const Case cases[] = {
      {"from the text", {1, 4, {0, 0, 0}, true}, {600, 800, 72, 72, 54, 90}, "inset:50pt"},
      {"from the page edge", {1, 24, {0, 0, 0}, false}, {600, 800, 72, 72, 54, 90}, "inset:24pt"},
      {"from the text, margin smaller than the space",
       {1, 40, {0, 0, 0}, true},
       {600, 800, 20, 72, 72, 72},
       "inset:0pt"},
  };
  for (const auto& c : cases) {
    Document doc = flow_document({paragraph_of("x")});
    doc.page = c.geometry;
    doc.page_setup.border = c.border;
    const std::string body = body_of(to_html(doc, {}));
    // The border is an empty box laid over the page, and pointer-events:none lets clicks and text
    // selection reach the content under it.
    EXPECT_NE(body.find(std::string(R"~(<div style="position:absolute;)~") + c.inset +
                        R"~(;border:1pt solid #000000;pointer-events:none"></div>)~"),
              std::string::npos)
        << c.name << "\n"
        << body;
  }
}

// Placeholders are filled in body paragraphs as well as in headers and footers, and without a page
// geometry. The second page holds nothing but the field, so its whole paragraph must be 2.
TEST(FlowPages, PageFieldsInBodyText) {
  Document doc =
      flow_document({paragraph_of("page \uE000 of \uE001"), PageBreak{}, paragraph_of("\uE000")});
  const std::string body = body_of(to_html(doc, {}));
  EXPECT_NE(body.find("page 1 of 2"), std::string::npos) << body;
  EXPECT_NE(body.find(R"~(<p style="">2</p>)~"), std::string::npos) << body;
}

TEST(FlowPages, FillPageFields) {
  EXPECT_EQ(html::fill_page_fields("IV", 12, "\uE000 / \uE001 \uE002"), "IV / 12 \uE002");
  EXPECT_EQ(html::fill_page_fields("1", 1, "plain"), "plain");
}

// The body of a one-page flow with its page frame and any run wrappers taken out, and the number
// of runs: the wrappers must change how the page is laid out, never what it holds.
struct Unwrapped {
  std::string blocks;
  std::size_t runs = 0;
};

// Every closing div inside the page frame is dropped, whatever it closes, so this suits only
// blocks whose own HTML has no div.
Unwrapped unwrapped_body(const Document& doc) {
  const std::string open_page = R"(<div class="page" id="p1"><div style="flex:1 0 auto">)";
  const std::string close_page = R"(<div style="clear:both"></div></div></div>)";
  std::string body = body_of(to_html(doc, {}));
  EXPECT_TRUE(body.starts_with(open_page) && body.ends_with(close_page));
  // Cutting by the lengths of the two frame strings leaves the blocks only if the body has exactly
  // this frame, hence the check before it.
  body = body.substr(open_page.size(), body.size() - open_page.size() - close_page.size());
  Unwrapped out;
  // Only the start of the wrapper's tag is fixed. The size after "auto" differs from run to run,
  // so the scan skips to the closing ">".
  const std::string run_open =
      R"(<div style="content-visibility:auto;contain-intrinsic-size:auto )";
  std::size_t at = 0;
  while (at < body.size()) {
    if (body.compare(at, run_open.size(), run_open) == 0) {
      at = body.find(">", at) + 1;
      ++out.runs;
    } else if (body.compare(at, 6, "</div>") == 0) {
      at += 6;
    } else {
      out.blocks += body[at++];
    }
  }
  return out;
}

TEST(FlowPages, LongPagesOfParagraphsAreWrittenInRuns) {
  // The numbered texts make each paragraph distinct, so a lost, repeated or moved block shows up
  // in the comparison.
  auto lines = [](std::size_t n) {
    std::vector<Block> blocks;
    for (std::size_t i = 0; i < n; ++i)
      blocks.push_back(paragraph_of("line " + std::to_string(i)));
    return blocks;
  };
  std::vector<Block> with_lists = lines(1000);
  // A list and a heading across the places a run would end: neither is cut.
  for (std::size_t i = 140; i < 170; ++i)
    std::get<Paragraph>(with_lists[i]).list = ListKind::Bulleted;
  std::get<Paragraph>(with_lists[300]).heading = 2;
  std::get<Paragraph>(with_lists[450]).space_before = 12.0f;
  std::vector<Block> with_table = lines(1000);
  // One table among 1000 blocks is enough to keep the whole page out of runs, not just the part
  // around it.
  with_table[500] = Table{};

  struct Case {
    const char* name;
    std::vector<Block> blocks;
    bool in_runs;
  };
  const Case cases[] = {
      {"a short page", lines(399), false},
      {"a long page of lines", lines(1000), true},
      {"a long page with lists and headings", with_lists, true},
      {"a long page with a table", with_table, false},
  };
  for (const auto& c : cases) {
    const Unwrapped got = unwrapped_body(flow_document(c.blocks));
    // Unwrapped, the runs hold exactly the blocks in order, lists whole.
    EXPECT_EQ(got.blocks, testing::blocks_html(c.blocks)) << c.name;
    if (c.in_runs) {
      // Where the runs end is left open; at least two are asked for, because a single wrapper
      // around everything would not divide the page.
      EXPECT_GE(got.runs, 2u) << c.name;
    } else {
      EXPECT_EQ(got.runs, 0u) << c.name;
    }
  }

  // No run begins at a list item, a heading, or a paragraph with space above it.
  const std::string body = body_of(to_html(flow_document(with_lists), {}));
  // A run's opening tag ends in px"> and its first block follows directly, so a match means that
  // such a block opens a run.
  for (const char* start : {"<ul>", "<h2", "<p style=\"margin-top"}) {
    EXPECT_EQ(body.find(std::string("px\">") + start), std::string::npos) << start;
  }
}

} // namespace
} // namespace vemra::render
