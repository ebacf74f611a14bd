// The OpenDocument entry and text body over small packages zipped in the test: body kinds,
// missing parts, titles, paragraphs, runs, lists, notes, the block budget and the nesting limit.
#include <gtest/gtest.h>

#include "render/html/html.h"
#include "render/text/odf/odf_package.h"
#include "render/text/odf/odf_reader.h"

namespace vemra::render {
namespace {

using vemra::testing::item;
using vemra::testing::odf_content;
using vemra::testing::odf_package;
using vemra::testing::odf_styles;

// Uses EXPECT instead of ASSERT because gtest's fatal assertions only compile in functions
// returning void. A failed render is therefore recorded, and the caller carries on with an empty
// Document instead of dereferencing an empty result.
Document render_ok(const std::vector<std::uint8_t>& bytes) {
  auto doc = render_odf(bytes, RenderOptions{});
  EXPECT_TRUE(doc.has_value());
  return doc ? std::move(*doc) : Document{};
}

// The two style arguments end up in different parts: `automatic` goes into the content part beside
// the body, `styles` into the separate styles part. Both default to empty, so a test names only
// what it needs.
Document render_body(const std::string& body, const std::string& styles = "",
                     const std::string& automatic = "") {
  return render_ok(odf_package(odf_content(body, automatic), odf_styles(styles)));
}

// Falls back to a static empty Flow when the content holds another alternative, so the returned
// reference is valid either way. Otherwise it points into `doc`, which must outlive its use.
const Flow& flow(const Document& doc) {
  static const Flow empty;
  const Flow* blocks = std::get_if<Flow>(&doc.content);
  return blocks != nullptr ? *blocks : empty;
}

// The index counts every block, page breaks and tables included, not just paragraphs. A wrong
// index or block type is recorded as a failure and yields a static empty paragraph, so comparisons
// on its text or heading still run instead of throwing from std::get.
const Paragraph& para(const Document& doc, std::size_t index) {
  static const Paragraph none;
  const Flow& blocks = flow(doc);
  if (index >= blocks.size() || !std::holds_alternative<Paragraph>(blocks[index].variant())) {
    ADD_FAILURE() << "block " << index << " is not a paragraph";
    return none;
  }
  return std::get<Paragraph>(blocks[index].variant());
}

// Joins the runs without regard to formatting, so a test can check the text without knowing where
// the reader splits it into runs.
std::string text_of(const Paragraph& p) {
  std::string text;
  for (const Run& run : p.runs) {
    text += run.text;
  }
  return text;
}

// Declares only the office and text prefixes. Cases that use draw, x or y leave those undeclared,
// so they also rely on the reader accepting undeclared prefixes.
std::string wrap(const std::string& body) {
  return "<?xml version=\"1.0\"?><office:document-content xmlns:office=\"o\" xmlns:text=\"t\">" +
         body + "</office:document-content>";
}

TEST(OdfReader, BodyKinds) {
  struct Case {
    std::string content;
    int kind; // the content index (0 flow, 1 slides, 2 sheets), -1 unsupported
  };
  // The cases pin how little is needed to recognise a kind: an office:text that is never closed
  // still counts as flow, while the same element outside a body, or after mismatched tags, is
  // unsupported.
  const Case cases[] = {
      {wrap("<office:body><office:text><text:p>a</text:p></office:text></office:body>"), 0},
      {wrap("<office:body><office:spreadsheet></office:spreadsheet></office:body>"), 2},
      {wrap("<office:body><office:presentation></office:presentation></office:body>"), 1},
      {wrap("<office:body><office:drawing><draw:page/></office:drawing></office:body>"), -1},
      {wrap("<office:text><text:p>no body</text:p></office:text>"), -1},
      {wrap("<office:body><office:text>"), 0},
      {"<a><office:body><b></a><office:text>", -1},
      {wrap("<x:body><y:text><text:p>any prefix</text:p></y:text></x:body>"), 0},
      // A valid, empty text document is an empty page.
      {wrap("<office:body><office:text/></office:body>"), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    const auto doc = render_odf(odf_package(c.content), RenderOptions{});
    // A negative kind asks for the exact unsupported error, not just any failure. The `continue`
    // keeps these cases away from the checks below, which need a document. A failing ASSERT leaves
    // the whole test, so later cases would not run.
    if (c.kind < 0) {
      ASSERT_FALSE(doc.has_value());
      EXPECT_EQ(doc.error(), RenderError::unsupported());
      continue;
    }
    ASSERT_TRUE(doc.has_value());
    // Compares the position in the content variant, so reordering its alternatives breaks the
    // numbers in the table above.
    EXPECT_EQ(static_cast<int>(doc->content.index()), c.kind);
  }
}

TEST(OdfReader, EmptyTextDocumentIsAnEmptyPage) {
  const auto doc = render_ok(odf_package(wrap("<office:body><office:text/></office:body>")));
  EXPECT_TRUE(flow(doc).empty());
  // An empty flow must still give a complete page: the doctype is there, no "cannot show" message
  // appears, and the page count is 1, not 0.
  const std::string page = to_html(doc, {});
  EXPECT_TRUE(page.starts_with("<!doctype html>"));
  EXPECT_EQ(page.find("cannot show"), std::string::npos);
  EXPECT_EQ(page_count(doc), 1u);
}

TEST(OdfReader, MissingAndDamagedParts) {
  // A well-formed zip that has other entries but no content.xml, so the error must be about the
  // missing content and not about the container.
  const auto none = render_odf(testing::build_zip({item("mimetype", "x"), item("styles.xml", "")}),
                               RenderOptions{});
  ASSERT_FALSE(none.has_value());
  EXPECT_EQ(none.error(), RenderError::unreadable("the file has no content"));

  // Starts with the zip local header signature but ends two bytes later. Only the failure is
  // checked here, not its kind.
  const std::vector<std::uint8_t> junk{'P', 'K', 3, 4, 0, 0};
  EXPECT_FALSE(render_odf(junk, RenderOptions{}).has_value());

  // A damaged meta part fails the render with the container's error.
  const std::string content = odf_content("<text:p>x</text:p>");
  // meta.xml has to come first because the helper damages the first entry. The content entry stays
  // intact, so the failure can only come from the meta part.
  const auto damaged = render_odf(
      testing::zip_with_bad_first_entry(
          {item("meta.xml", "<m/>"), item("content.xml", content), item("mimetype", "x")}),
      RenderOptions{});
  ASSERT_FALSE(damaged.has_value());
  EXPECT_EQ(damaged.error().kind, RenderErrorKind::Unreadable);

  // Without styles and meta it still renders.
  const auto bare = render_ok(odf_package(content));
  EXPECT_EQ(text_of(para(bare, 0)), "x");
  EXPECT_FALSE(bare.title.has_value());
  EXPECT_FALSE(bare.page.has_value());
}

TEST(OdfReader, EncryptedPackageIsPasswordProtected) {
  const std::string manifest =
      "<manifest:manifest xmlns:manifest=\"m\"><manifest:file-entry manifest:full-path="
      "\"content.xml\"><manifest:encryption-data manifest:checksum=\"x\"/>"
      "</manifest:file-entry></manifest:manifest>";
  // The explicit length of 5 keeps the zero byte in the middle; built from the literal alone, the
  // string would stop after two bytes. The content is not XML, so the expected error has to come
  // from the encryption entry in the manifest, not from an attempt to parse the content.
  const auto doc = render_odf(odf_package(std::string("\x93\x1f\x00<\xff", 5), {}, {},
                                          {item("META-INF/manifest.xml", manifest)}),
                              RenderOptions{});
  ASSERT_FALSE(doc.has_value());
  EXPECT_EQ(doc.error(), RenderError::password_protected());
}

TEST(OdfReader, Titles) {
  // The title is spliced in unescaped, so a case can pass an entity such as &amp; and see it
  // decoded. Surrounding white space is trimmed, and a title of nothing but spaces counts as no
  // title.
  const auto meta = [](const std::string& title) {
    return "<office:document-meta xmlns:office=\"o\" xmlns:dc=\"d\"><office:meta><dc:title>" +
           title + "</dc:title></office:meta></office:document-meta>";
  };
  const std::string content = odf_content("<text:p>x</text:p>");
  EXPECT_EQ(render_ok(odf_package(content, {}, meta("  Report \n"))).title, "Report");
  EXPECT_FALSE(render_ok(odf_package(content, {}, meta("   "))).title.has_value());
  EXPECT_EQ(render_ok(odf_package(content, {}, meta("A &amp; B"))).title, "A & B");
}

TEST(OdfBody, SpacesAndWhiteSpace) {
  struct Case {
    std::string body;
    std::string text;
  };
  // A count of 0 for text:s gives no space, while an unreadable or negative count falls back to
  // one, and 100000 is cut to 500. Literal white space collapses to one space, vanishes at the
  // start of a paragraph and merges into a preceding text:s. The page fields drop their stored 9
  // and 3 and leave the characters U+E000 and U+E001 in the text. Link text stays; annotation text
  // does not.
  const Case cases[] = {
      {"<text:p>a<text:s text:c=\"3\"/>b</text:p>", "a   b"},
      {"<text:p>a<text:s text:c=\"0\"/>b</text:p>", "ab"},
      {"<text:p>a<text:s text:c=\"x\"/>b</text:p>", "a b"},
      {"<text:p>a<text:s text:c=\"-2\"/>b</text:p>", "a b"},
      {"<text:p>a<text:s/>b</text:p>", "a b"},
      {"<text:p>a<text:s text:c=\"100000\"/></text:p>", "a" + std::string(500, ' ')},
      {"<text:p>a  \n  b</text:p>", "a b"},
      {"<text:p>  \n lead</text:p>", "lead"},
      {"<text:p>a<text:s/>  b</text:p>", "a b"},
      {"<text:p>x&amp;y</text:p>", "x&y"},
      {"<text:p>t<text:tab/>u<text:line-break/>v</text:p>", "t\tu\nv"},
      {"<text:p>pg "
       "<text:page-number>9</text:page-number>/<text:page-count>3</text:page-count></text:p>",
       "pg \xee\x80\x80/\xee\x80\x81"},
      {"<text:p>a<text:a xlink:href=\"h\">link</text:a><office:annotation><text:p>no</text:p>"
       "</office:annotation>b</text:p>",
       "alinkb"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    EXPECT_EQ(text_of(para(render_body(c.body), 0)), c.text);
  }
}

TEST(OdfBody, Headings) {
  // Levels are clamped to 1 through 6: a missing level and 0 both give 1, 9 gives 6, and "+2" is
  // read as 2.
  const auto doc = render_body("<text:h>a</text:h><text:h text:outline-level=\"9\">b</text:h>"
                               "<text:h text:outline-level=\"0\">c</text:h>"
                               "<text:h text:outline-level=\"+2\">d</text:h><text:h/>");
  EXPECT_EQ(para(doc, 0).heading, 1);
  EXPECT_EQ(para(doc, 1).heading, 6);
  EXPECT_EQ(para(doc, 2).heading, 1);
  EXPECT_EQ(para(doc, 3).heading, 2);
  // An empty heading still yields a block at its index, but as a plain paragraph without a heading
  // level.
  EXPECT_FALSE(para(doc, 4).heading.has_value());
}

TEST(OdfBody, RunFormattingFromStyles) {
  // Style P quotes its font name, and the quotes must not reach the run. Style B sets no font, so
  // the bold run has to take it from the paragraph. Its weight is the number 700 rather than a
  // keyword, and its negative text position means subscript.
  const std::string styles =
      "<style:style style:name=\"P\"><style:text-properties style:font-name=\"'Serif A'\" "
      "fo:font-size=\"11pt\"/><style:paragraph-properties fo:text-align=\"center\" "
      "fo:margin-left=\"1in\"/></style:style>"
      "<style:style style:name=\"B\"><style:text-properties fo:font-weight=\"700\" "
      "style:text-position=\"-33% 58%\"/></style:style>";
  const auto doc = render_body(
      "<text:p text:style-name=\"P\">plain <text:span text:style-name=\"B\">bold</text:span> "
      "again</text:p>",
      styles);
  const Paragraph& p = para(doc, 0);
  // The count guards the indexing below. The three runs are "plain ", "bold" and " again"; the
  // space after the span belongs to the last one.
  ASSERT_EQ(p.runs.size(), 3u);
  EXPECT_EQ(p.align, Align::Center);
  // One inch becomes 72 points.
  EXPECT_EQ(p.margin_left, 72.0f);
  EXPECT_EQ(p.runs[0].font, "Serif A");
  EXPECT_EQ(p.runs[0].size, 11.0f);
  EXPECT_TRUE(p.runs[1].bold);
  EXPECT_EQ(p.runs[1].valign, VAlign::Sub);
  EXPECT_EQ(p.runs[1].font, "Serif A");
  EXPECT_EQ(p.runs[2].text, " again");
}

TEST(OdfBody, ListsUseTheirStylesLevels) {
  // Levels count from 1 in the style but from 0 in list_level. The blank bullet of level 3 stands
  // for a list without a visible marker, and level 4 is left undefined on purpose.
  const std::string styles =
      "<text:list-style style:name=\"L\"><text:list-level-style-number text:level=\"1\" "
      "style:num-format=\"1\"/><text:list-level-style-bullet text:level=\"2\" "
      "text:bullet-char=\"-\"/><text:list-level-style-bullet text:level=\"3\" "
      "text:bullet-char=\" \"/></text:list-style>";
  // Only the outermost list names a style, so the inner ones must inherit it. The last list is a
  // sibling with no style, which shows that L does not leak past the end of its list.
  const auto doc = render_body(
      "<text:list text:style-name=\"L\"><text:list-item><text:p>one</text:p><text:list>"
      "<text:list-item><text:p>inner</text:p><text:list><text:list-item><text:p>none</text:p>"
      "<text:list><text:list-item><text:p>deep</text:p></text:list-item></text:list>"
      "</text:list-item></text:list></text:list-item></text:list></text:list-item></text:list>"
      "<text:list><text:list-item><text:p>unstyled</text:p></text:list-item></text:list>",
      styles);
  EXPECT_EQ(para(doc, 0).list, ListKind::Numbered);
  EXPECT_EQ(para(doc, 0).list_level, 0);
  EXPECT_EQ(para(doc, 1).list, ListKind::Bulleted);
  EXPECT_EQ(para(doc, 1).list_level, 1);
  // The blank bullet turns into no list kind at all, not into a bullet made of a space.
  EXPECT_EQ(para(doc, 2).list, ListKind::None);
  EXPECT_EQ(para(doc, 3).list, ListKind::Bulleted); // beyond the style's levels
  EXPECT_EQ(para(doc, 3).list_level, 3);
  EXPECT_EQ(para(doc, 4).list, ListKind::Bulleted);
  EXPECT_EQ(para(doc, 4).list_level, 0);
}

TEST(OdfBody, NotesAndPageBreaks) {
  const std::string styles = "<style:style style:name=\"Br\"><style:paragraph-properties "
                             "fo:break-before=\"page\"/></style:style>";
  // Both paragraphs ask for a break before them, but the first has nothing ahead of it and gets
  // none. The note's blocks come after the paragraph that cites it and before the next page break,
  // which places the break at index 3.
  const auto doc = render_body(
      "<text:p text:style-name=\"Br\">first<text:note><text:note-citation>1</text:note-citation>"
      "<text:note-body><text:p>Foot</text:p><text:p>note &amp;</text:p></text:note-body>"
      "</text:note></text:p><text:p text:style-name=\"Br\">second</text:p>",
      styles);
  const Flow& blocks = flow(doc);
  ASSERT_EQ(blocks.size(), 5u);
  EXPECT_EQ(text_of(para(doc, 0)), "first1");
  EXPECT_EQ(para(doc, 0).runs.back().valign, VAlign::Super);
  EXPECT_EQ(para(doc, 1).runs[0].size, 8.0f);
  EXPECT_EQ(text_of(para(doc, 2)), "1 Foot note");
  EXPECT_TRUE(std::holds_alternative<PageBreak>(blocks[3].variant()));
  EXPECT_EQ(text_of(para(doc, 4)), "second");
  // doc.notes holds messages about the render, such as the long document note, so a footnote must
  // not land there.
  EXPECT_TRUE(doc.notes.empty());
}

TEST(OdfBody, BudgetRunsOutWithTheLongDocumentNote) {
  std::string body;
  // The count has to exceed the block budget, or neither the size check nor the note below would
  // hold.
  for (int i = 0; i < 200010; ++i) {
    body += "<text:p/>";
  }
  const std::string styles = odf_styles(
      "", "<style:master-page style:name=\"S\"><style:header><text:p>head</text:p></style:header>"
          "</style:master-page>");
  const auto doc = render_ok(odf_package(odf_content(body), styles));
  EXPECT_EQ(flow(doc).size(), kOdfBlockBudget);
  // The body has used up the budget, so the header paragraph in the master page is not read
  // either.
  EXPECT_TRUE(doc.page_setup.header.empty());
  ASSERT_FALSE(doc.notes.empty());
  EXPECT_EQ(doc.notes.back(), kOdfLongDocumentNote);
}

// Deepest nesting of tables and frames in a block list.
std::size_t nesting_depth(const std::vector<Block>& blocks) {
  std::size_t deepest = 0;
  for (const Block& block : blocks) {
    // Blocks other than tables and frames keep depth 0. A table whose cell holds a frame gives 2:
    // one for the table plus one for the frame.
    std::size_t depth = 0;
    if (const auto* table = std::get_if<Table>(&block.variant())) {
      for (const auto& row : table->rows) {
        for (const TableCell& cell : row) {
          depth = std::max(depth, 1 + nesting_depth(cell.blocks));
        }
      }
      // A table without rows or cells never enters the loops but still counts as one level. The
      // explicit template argument is needed because the int literal and the std::size_t would
      // otherwise deduce different types.
      depth = std::max<std::size_t>(depth, 1);
    } else if (const auto* frame = std::get_if<Frame>(&block.variant())) {
      depth = 1 + nesting_depth(frame->blocks);
    }
    deepest = std::max(deepest, depth);
  }
  return deepest;
}

TEST(OdfBody, DeepNestingIsReadFlatBeyondTheLimit) {
  struct Case {
    std::string open, close;
    int levels;
  };
  const Case cases[] = {
      {"<table:table><table:table-row><table:table-cell>",
       "</table:table-cell></table:table-row></table:table>", 80},
      {"<draw:frame><draw:text-box>", "</draw:text-box></draw:frame>", 120},
      {"<text:list><text:list-item>", "</text:list-item></text:list>", 120},
  };
  // Each case wraps one paragraph in the given number of levels and puts another after it. The
  // text must survive the limit, and "after" must still be the last top-level block, which shows
  // the reader matched all the closing tags even where it stopped nesting.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.open);
    std::string body;
    for (int i = 0; i < c.levels; ++i) {
      body += c.open;
    }
    body += "<text:p>deep text</text:p>";
    for (int i = 0; i < c.levels; ++i) {
      body += c.close;
    }
    body += "<text:p>after</text:p>";
    const auto doc = render_body(body);
    const Flow& blocks = flow(doc);
    // Also protects the size() - 1 below, which would wrap around on an empty flow.
    ASSERT_FALSE(blocks.empty());
    EXPECT_LE(nesting_depth(blocks), kOdfMaxNesting);
    EXPECT_NE(flat_text(blocks).find("deep text"), std::string::npos);
    EXPECT_EQ(text_of(para(doc, blocks.size() - 1)), "after");
    EXPECT_TRUE(to_html(doc, {}).starts_with("<!doctype html>"));
  }
}

TEST(OdfBody, SlideModeBulletReachesThePageEscaped) {
  // The same escaped spelling serves twice: as the attribute value in the input and as the text
  // expected in the page.
  for (const std::string bullet : {"&lt;", "&amp;"}) {
    OdfStyles styles;
    read_odf_styles(odf_styles("<text:list-style style:name=\"L\"><text:list-level-style-bullet "
                               "text:level=\"1\" text:bullet-char=\"" +
                               bullet + "\"/></text:list-style>"),
                    styles);
    OdfReader reader;
    // The reader keeps a pointer, so `styles` must outlive it.
    reader.styles = &styles;
    reader.slide_mode = true;
    const std::string shape = "<r><text:list text:style-name=\"L\"><text:list-item><text:p>item"
                              "</text:p></text:list-item></text:list></r>";
    formats::XmlReader xml(shape);
    // Moves onto the root element before odf_body is called to read what is inside it.
    xml.next();
    std::vector<Block> blocks;
    odf_body(xml, reader, std::nullopt, render::Run{}, blocks);
    ASSERT_EQ(blocks.size(), 1u);
    const Paragraph& p = std::get<Paragraph>(blocks[0].variant());
    // In slide mode the bullet is a decoded character on the paragraph itself, and the list kind
    // stays None. The indent of -27 cancels the margin of 27 on the first line, so the bullet
    // hangs at the left edge and the text is set in.
    EXPECT_EQ(p.bullet, bullet == "&lt;" ? U'<' : U'&');
    EXPECT_EQ(p.margin_left, 27.0f);
    EXPECT_EQ(p.text_indent, -27.0f);
    EXPECT_EQ(p.list, ListKind::None);
    Document doc;
    // Hands the blocks over to the document, so the checks on `p` come first.
    doc.content = std::move(blocks);
    const std::string page = to_html(doc, {});
    const std::size_t item = page.find("item");
    ASSERT_NE(item, std::string::npos);
    // Cuts the page from the nearest "<p" before the item text up to that text. An entity
    // elsewhere on the page cannot satisfy the search, and an unescaped bullet would not match.
    const std::string around = page.substr(page.rfind("<p", item), item - page.rfind("<p", item));
    EXPECT_NE(around.find(bullet), std::string::npos) << around;
  }
}

} // namespace
} // namespace vemra::render
