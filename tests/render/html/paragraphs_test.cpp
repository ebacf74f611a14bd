// Paragraphs, runs, lists, bullets, tab rows and the font mapping: exact HTML per case.
#include <gtest/gtest.h>

#include "render/html/model_builders.h"

namespace vemra::render {
namespace {

using testing::list_item;
using testing::paragraph_html;
using testing::paragraph_of;
using testing::run_of;

struct ParagraphCase {
  const char* name;
  Paragraph paragraph;
  std::string html;
};

// Takes the part by value, changes that copy and returns it, so a table entry can be built inside
// its initializer. It serves paragraphs and runs alike.
template <class Part> Part with(Part part, auto&& change) {
  change(part);
  return part;
}

// Whole strings are compared, so the order of declarations, the closing semicolons and even the
// empty style attribute of a plain paragraph are fixed here. A change in the order of writing
// breaks these cases though a browser would show the same page.
TEST(Paragraphs, ExactHtml) {
  // Heading levels are clamped to the tags HTML has: 0 becomes h1 and 9 becomes h6. Neither of
  // those cases has a sized run, so their style stays empty and the browser's own heading weight
  // and size apply.
  const ParagraphCase cases[] = {
      {"right-aligned bold total",
       with(paragraph_of("Total"),
            [](Paragraph& p) {
              p.runs[0].bold = true;
              p.align = Align::Right;
            }),
       R"~(<p style="text-align:right;"><span style="font-weight:bold;">Total</span></p>)~"},
      {"heading with a sized run resets the heading's weight and size",
       with(paragraph_of("T"),
            [](Paragraph& p) {
              p.heading = 2;
              // A size on the run means the document states its own look. Without the reset, the
              // browser's bold for h2 would still reach the text, since the run's span sets only
              // the size.
              p.runs[0].size = 20;
            }),
       R"~(<h2 style="font-weight:normal;font-size:inherit;"><span style="font-size:20pt;">T</span></h2>)~"},
      {"heading reset comes before the alignment",
       with(paragraph_of("T"),
            [](Paragraph& p) {
              p.heading = 1;
              p.runs[0].size = 20;
              p.align = Align::Center;
            }),
       R"~(<h1 style="font-weight:normal;font-size:inherit;text-align:center;"><span style="font-size:20pt;">T</span></h1>)~"},
      {"heading 9 is h6", with(paragraph_of("T"), [](Paragraph& p) { p.heading = 9; }),
       R"~(<h6 style="">T</h6>)~"},
      {"heading 0 is h1", with(paragraph_of("T"), [](Paragraph& p) { p.heading = 0; }),
       R"~(<h1 style="">T</h1>)~"},
      {"empty paragraph keeps its mark's height",
       with(Paragraph{}, [](Paragraph& p) { p.mark_size = 10; }),
       R"~(<p style="min-height:12.2pt;">&nbsp;</p>)~"},
      {"empty runs write a styled no-break space",
       with(paragraph_of(""),
            [](Paragraph& p) {
              // The paragraph has a run, so the height comes from that run's 8 pt no-break space
              // and mark_size is not used. The bullet is left out too, because there is no text
              // for it to mark. Only a paragraph without runs takes its height from the mark,
              // 12.2pt for a mark of 10.
              p.runs[0].size = 8;
              p.mark_size = 10;
              p.bullet = U'\u2022';
            }),
       R"~(<p style=""><span style="font-size:8pt;">&nbsp;</span></p>)~"},
      {"tab row with a dot leader",
       with(paragraph_of("Chapter 1\t7"),
            [](Paragraph& p) {
              // The row is a flex box: the text before the tab sits left, the text after it right.
              // The leader is a third span between them whose flex:1 takes up the free width, so
              // its dotted border reaches from one text to the other. The last part sets
              // text-indent to 0 because that property is inherited and would shift the page
              // number as well.
              p.tab_layout = true;
              p.dot_leader = true;
            }),
       R"~(<p style=""><span style="display:flex;justify-content:space-between;gap:12pt"><span>Chapter 1</span><span style="flex:1;border-bottom:2px dotted currentColor;margin-bottom:0.2em;align-self:flex-end;height:0.8em;opacity:0.7"></span><span style="text-indent:0">7</span></span></p>)~"},
      {"tab row cuts at the last tab; earlier tabs become no-break spaces",
       with(paragraph_of("a\tb\tc"), [](Paragraph& p) { p.tab_layout = true; }),
       "<p style=\"\"><span style=\"display:flex;justify-content:space-between;gap:12pt\"><span>"
       "a\u00a0\u00a0b</span><span style=\"text-indent:0\">c</span></span></p>"},
      {"tab row across runs keeps each run's format",
       with(Paragraph{},
            [](Paragraph& p) {
              p.tab_layout = true;
              // The last tab of the whole paragraph is the cut, and here it falls inside the bold
              // run. That run is split in two, and each half gets its own bold span, since one
              // span cannot reach across both parts of the row. The tab in the first run is an
              // earlier one and becomes two no-break spaces, and the "!" follows the cut into the
              // right part.
              p.runs = {run_of("x\ty"), run_of("left\tright"), run_of("!")};
              p.runs[1].bold = true;
            }),
       "<p style=\"\"><span style=\"display:flex;justify-content:space-between;gap:12pt\"><span>"
       "x\u00a0\u00a0y<span style=\"font-weight:bold;\">left</span></span><span "
       "style=\"text-indent:0\"><span style=\"font-weight:bold;\">right</span>!</span></span></p>"},
      {"tabs without tab layout keep white space", paragraph_of("a\tb"),
       "<p style=\"white-space:pre-wrap;\">a\tb</p>"},
      {"two spaces in a row keep white space", paragraph_of("S P A C E D  T I T L E"),
       "<p style=\"white-space:pre-wrap;\">S P A C E D  T I T L E</p>"},
      {"a run that begins with a space keeps white space",
       with(Paragraph{},
            [](Paragraph& p) {
              // A browser drops a space at the start of a line and merges it with a space before
              // it, so a run that begins with one is taken as a sign that spacing matters. The
              // check looks at the run's own start, not at the joined text, where this is a single
              // space between words. A trailing space, as in "a b ", does not count.
              p.runs = {run_of("Name:"), run_of(" value")};
            }),
       "<p style=\"white-space:pre-wrap;\">Name: value</p>"},
      {"single spaces between words collapse as before", paragraph_of("a b "),
       "<p style=\"\">a b </p>"},
      {"a tab row with spaces stays a flex row",
       with(paragraph_of("a  b\tc"), [](Paragraph& p) { p.tab_layout = true; }),
       "<p style=\"\"><span style=\"display:flex;justify-content:space-between;gap:12pt\"><span>"
       "a  b</span><span style=\"text-indent:0\">c</span></span></p>"},
      {"hanging bullet",
       with(paragraph_of("text"),
            [](Paragraph& p) {
              p.text_indent = -18;
              p.bullet = U'\u2022';
            }),
       R"~(<p style="text-indent:-18pt;"><span style="display:inline-block;min-width:18pt;text-indent:0;">•</span>text</p>)~"},
      {"bullet with a positive indent has no width",
       with(paragraph_of("text"),
            [](Paragraph& p) {
              // A positive indent gives no hanging space to fill, so the minimum width is 0
              // instead of a negative or a doubled one.
              p.text_indent = 12;
              p.bullet = U'\u2022';
            }),
       R"~(<p style="text-indent:12pt;"><span style="display:inline-block;min-width:0pt;text-indent:0;">•</span>text</p>)~"},
      {"bullet takes the first run's colour, size and family only",
       with(paragraph_of("text"),
            [](Paragraph& p) {
              p.bullet = U'\u2022';
              p.runs[0].color = Rgb{255, 0, 0};
              p.runs[0].size = 10;
              // At this size a script face also makes the text italic. The bullet takes the family
              // list alone, without that italic and without the bold.
              p.runs[0].font = "Brush Script MT";
              p.runs[0].bold = true;
            }),
       R"~(<p style=""><span style="display:inline-block;min-width:0pt;text-indent:0;color:#ff0000;font-size:10pt;font-family:'Brush Script MT','Monotype Corsiva','Apple Chancery','Palatino Linotype',Georgia,serif;">•</span><span style="font-weight:bold;color:#ff0000;font-size:10pt;font-family:'Brush Script MT','Monotype Corsiva','Apple Chancery','Palatino Linotype',Georgia,serif;font-style:italic;">text</span></p>)~"},
      {"Arial bullet with its own colour",
       with(paragraph_of("x"),
            [](Paragraph& p) {
              // The bullet's own settings win over the first run: blue, and Arial in place of
              // Times New Roman. The text after it keeps the run's font.
              p.bullet = U'\u25aa';
              p.bullet_arial = true;
              p.bullet_color = Rgb{0, 0, 255};
              p.runs[0].font = "Times New Roman";
            }),
       R"~(<p style=""><span style="display:inline-block;min-width:0pt;text-indent:0;color:#0000ff;font-family:'Arial',Arial,sans-serif;">▪</span><span style="font-family:'Times New Roman',serif;">x</span></p>)~"},
      {"every paragraph declaration in order",
       with(paragraph_of("x"),
            [](Paragraph& p) {
              // Nearly every field has a value of its own, so two declarations that were swapped
              // would show up. The space after is 0 and is still written, because a set zero must
              // override the browser's default paragraph margin, while an unset field writes
              // nothing.
              p.align = Align::Justify;
              p.background = Rgb{1, 2, 3};
              // The three values are the line's width, its colour and the distance to the text;
              // the last one becomes the padding-top.
              p.border_top = ParagraphBorder{0.5f, {0, 0, 0}, 1};
              p.line_height = 1.15f;
              p.margin_left = 36;
              p.margin_right = 1.25f;
              p.text_indent = -18;
              p.space_before = 6;
              p.space_after = 0;
            }),
       R"~(<p style="text-align:justify;background:#010203;border-top:0.5pt solid #000000;padding-top:1pt;line-height:1.15;margin-left:36pt;margin-right:1.25pt;text-indent:-18pt;margin-top:6pt;margin-bottom:0pt;">x</p>)~"},
      {"line feed is a line break", paragraph_of("a\nb"), R"~(<p style="">a<br>b</p>)~"},
  };
  // EXPECT_EQ lets the loop go on after a mismatch, so one run shows each failing case by its
  // name.
  for (const auto& c : cases) {
    EXPECT_EQ(paragraph_html(c.paragraph), c.html) << c.name;
  }
}

// These cases need blocks_html, because the open lists have to be carried from one block to the
// next. paragraph_html starts a fresh list stack and closes it after a single paragraph.
TEST(Paragraphs, ListsOpenAndClose) {
  using testing::blocks_html;
  struct Case {
    const char* name;
    std::vector<Block> blocks;
    std::string html;
  };
  // Levels count from 0, so an item at level 2 opens three lists, and going back to level 0 closes
  // two and leaves the first open. Levels stop at 8, which is why level 12 gives nine lists. A
  // change of kind ends the list only at the item's own level; an outer list of another kind stays
  // open. Inner lists stand beside the li elements, not inside them.
  const Case cases[] = {
      {"nested unordered items, closed by an ordinary paragraph",
       {list_item("a", ListKind::Bulleted, 0), list_item("b", ListKind::Bulleted, 1),
        paragraph_of("c")},
       R"~(<ul><li style="">a</li><ul><li style="">b</li></ul></ul><p style="">c</p>)~"},
      {"an ordered item after an unordered one at the same level",
       {list_item("a", ListKind::Bulleted, 0), list_item("b", ListKind::Numbered, 0)},
       R"~(<ul><li style="">a</li></ul><ol><li style="">b</li></ol>)~"},
      {"back out two levels",
       {list_item("a", ListKind::Numbered, 2), list_item("b", ListKind::Numbered, 0)},
       R"~(<ol><ol><ol><li style="">a</li></ol></ol><li style="">b</li></ol>)~"},
      {"a deeper item of the other kind keeps the outer list",
       {list_item("a", ListKind::Numbered, 0), list_item("b", ListKind::Bulleted, 1),
        list_item("c", ListKind::Numbered, 0)},
       R"~(<ol><li style="">a</li><ul><li style="">b</li></ul><li style="">c</li></ol>)~"},
      {"level 12 nests like level 8",
       {list_item("a", ListKind::Bulleted, 12)},
       "<ul><ul><ul><ul><ul><ul><ul><ul><ul><li style=\"\">a</li></ul></ul></ul></ul></ul></ul>"
       "</ul></ul></ul>"},
      {"a table closes the list and an item after it opens a new one",
       {list_item("a", ListKind::Bulleted, 0), Table{}, list_item("b", ListKind::Bulleted, 0)},
       R"~(<ul><li style="">a</li></ul><table class="t nb"></table><ul><li style="">b</li></ul>)~"},
      {"a list item keeps its paragraph style and writes no bullet or tab row",
       {[] {
         // The list element draws its own marker, so a bullet as well would mark the item twice.
         // The margin still goes on the li, and the tab is passed through as it is.
         Paragraph p = list_item("x\ty", ListKind::Numbered, 0);
         p.bullet = U'*';
         p.tab_layout = true;
         p.margin_left = 10;
         return p;
       }()},
       "<ol><li style=\"margin-left:10pt;\">x\ty</li></ol>"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(blocks_html(c.blocks), c.html) << c.name;
  }
}

TEST(Runs, CssOfEachRun) {
  struct Case {
    const char* name;
    render::Run run;
    std::string css;
  };
  // Starts from a run with nothing but text set, so each declaration in the expected CSS comes
  // from the field the case changes.
  auto run = [](auto&& change) {
    render::Run r = run_of("x");
    change(r);
    return r;
  };
  // The fallback family is chosen by words in the name, whatever their case, in the order
  // monospace, sans, serif. "DejaVu Sans Mono" is therefore monospace and "Microsoft Sans Serif"
  // is sans. "code" counts only outside "unicode": "Lucida Sans Unicode" stays sans, but "Unicode
  // Code Sans" has a second "code" and is monospace. A name without a known word gets sans.
  const Case cases[] = {
      {"Courier New at 9 pt", run([](render::Run& r) {
         r.font = "Courier New";
         r.size = 9;
       }),
       "font-size:9pt;font-family:'Courier New',monospace;"},
      {"the readers' monospace", run([](render::Run& r) { r.font = "monospace"; }),
       "font-family:'monospace';white-space:pre-wrap;"},
      {"a script font at 24 pt is cursive", run([](render::Run& r) {
         // Script faces change their fallbacks with size: large text gets other script faces,
         // small text a readable italic serif. The switch lies above 12 pt and no higher than 24
         // pt.
         r.font = "Brush Script MT";
         r.size = 24;
       }),
       "font-size:24pt;font-family:'Brush Script MT','Monotype Corsiva','Apple Chancery',"
       "'Gabriola','Mistral','Segoe Script','Snell Roundhand',cursive;"},
      {"a script font at 12 pt is italic serif", run([](render::Run& r) {
         r.font = "Brush Script MT";
         r.size = 12;
       }),
       "font-size:12pt;font-family:'Brush Script MT','Monotype Corsiva','Apple Chancery',"
       "'Palatino Linotype',Georgia,serif;font-style:italic;"},
      {"a font of only non-ASCII letters writes no family",
       run([](render::Run& r) { r.font = "\u6e38\u30b4\u30b7\u30c3\u30af"; }), ""},
      {"superscript at 10 pt", run([](render::Run& r) {
         // The size shrinks from 10 to 6.5 pt, and the line height of 0 keeps the raised text from
         // pushing the lines apart. Without a size on the run there is nothing to scale, so the
         // subscript case writes no font-size.
         r.valign = VAlign::Super;
         r.size = 10;
       }),
       "vertical-align:super;line-height:0;font-size:6.5pt;"},
      {"subscript without size", run([](render::Run& r) { r.valign = VAlign::Sub; }),
       "vertical-align:sub;line-height:0;"},
      {"every flag in order", run([](render::Run& r) {
         // Underline and strike share one text-decoration declaration, because a second one would
         // replace the first instead of adding to it.
         r.bold = r.italic = r.underline = r.strike = true;
         r.color = Rgb{31, 78, 121};
       }),
       "font-weight:bold;font-style:italic;text-decoration:underline line-through;"
       "color:#1f4e79;"},
      {"underline alone", run([](render::Run& r) { r.underline = true; }),
       "text-decoration:underline;"},
      {"strike alone", run([](render::Run& r) { r.strike = true; }),
       "text-decoration:line-through;"},
      {"sans before serif", run([](render::Run& r) { r.font = "Microsoft Sans Serif"; }),
       "font-family:'Microsoft Sans Serif',Arial,sans-serif;"},
      {"mono before sans", run([](render::Run& r) { r.font = "DejaVu Sans Mono"; }),
       "font-family:'DejaVu Sans Mono',monospace;"},
      // Fault: "code" matched inside "unicode", so these proportional faces were monospace.
      {"Unicode is not code", run([](render::Run& r) { r.font = "Lucida Sans Unicode"; }),
       "font-family:'Lucida Sans Unicode',Arial,sans-serif;"},
      {"Arial Unicode is Arial", run([](render::Run& r) { r.font = "Arial Unicode MS"; }),
       "font-family:'Arial Unicode MS',Arial,sans-serif;"},
      {"a Unicode serif is serif", run([](render::Run& r) { r.font = "UNICODE Serif"; }),
       "font-family:'UNICODE Serif',serif;"},
      {"Unicode alone takes the default", run([](render::Run& r) { r.font = "Unicode"; }),
       "font-family:'Unicode',Arial,sans-serif;"},
      {"code outside unicode is still monospace",
       run([](render::Run& r) { r.font = "Source Code Pro"; }),
       "font-family:'Source Code Pro',monospace;"},
      {"code after a unicode is monospace",
       run([](render::Run& r) { r.font = "Unicode Code Sans"; }),
       "font-family:'Unicode Code Sans',monospace;"},
      {"serif keywords", run([](render::Run& r) { r.font = "Book Antiqua"; }),
       "font-family:'Book Antiqua',serif;"},
      {"unknown family falls back to sans", run([](render::Run& r) { r.font = "Wingdings"; }),
       "font-family:'Wingdings',Arial,sans-serif;"},
      {"quotes and semicolons cannot leave the family",
       run([](render::Run& r) { r.font = "Arial';x:expression(1)"; }),
       "font-family:'Arialxexpression1',Arial,sans-serif;"},
  };
  // A font name ends up inside quotes in a style attribute, so it is filtered first.
  // "Arial';x:expression(1)" keeps only its letters and digits and stays a single, unknown family
  // name, and the word Arial in it still picks the sans fallback. If the filter leaves nothing, no
  // font-family is written and the text takes the page's face.
  for (const auto& c : cases) {
    EXPECT_EQ(html::run_css(c.run), c.css) << c.name;
  }
}

TEST(Runs, FontNameFilter) {
  EXPECT_EQ(html::font_name_filter("Times New Roman"), "Times New Roman");
  EXPECT_EQ(html::font_name_filter("Arial';x"), "Arialx");
  // The space is kept even when all the letters around it are dropped, so the result can be blank
  // without being empty.
  EXPECT_EQ(html::font_name_filter("\u6e38\u30b4 \u30b7"), " ");
}

// The term is looked for in the joined text of the runs and without regard to case, so "total" is
// found in "To" and "tal". Each run gets its own mark inside its own span; one mark around both
// would cross the bold span's tags.
TEST(Runs, SearchHitsSpanRuns) {
  Paragraph p;
  p.runs = {run_of("To"), run_of("tal")};
  p.runs[1].bold = true;
  EXPECT_EQ(
      paragraph_html(p, {"total"}),
      R"~(<p style=""><mark>To</mark><span style="font-weight:bold;"><mark>tal</mark></span></p>)~");
}

// A line of a text file carries its font on the paragraph; anything more than the readers'
// monospace keeps the styled spans.
TEST(Paragraphs, TextLines) {
  auto mono = [](std::string text) {
    render::Run r = run_of(std::move(text));
    r.font = "monospace";
    return r;
  };
  auto line = [&](std::vector<render::Run> runs) {
    Paragraph p;
    p.runs = std::move(runs);
    return p;
  };
  // The style each run carries when the paragraph cannot take the short form. It is kept in one
  // place because several cases below expect it.
  const std::string span = R"~(<span style="font-family:'monospace';white-space:pre-wrap;">)~";
  struct Case {
    const char* name;
    Paragraph paragraph;
    std::vector<std::string> terms;
    std::string html;
  };
  // The class replaces the spans only if each run is plain monospace and the paragraph is an
  // ordinary one without a style of its own. One bold run is enough to bring the spans back for
  // its neighbours too, and so is a heading or a margin. Search marks do not prevent the short
  // form. An empty line falls back as well, because it needs its no-break space to keep its
  // height.
  const Case cases[] = {
      {"a line", line({mono("a <b> & c")}), {}, R"~(<p class="mono">a &lt;b&gt; &amp; c</p>)~"},
      {"a tab stays a tab", line({mono("Name:\tAnna")}), {}, "<p class=\"mono\">Name:\tAnna</p>"},
      {"a hit across two runs",
       line({mono("To"), mono("tal x")}),
       {"total"},
       R"~(<p class="mono"><mark>To</mark><mark>tal</mark> x</p>)~"},
      {"a bold run keeps the spans",
       line({mono("a"), with(mono("b"), [](render::Run& r) { r.bold = true; })}),
       {},
       R"~(<p style="">)~" + span + "a</span>" +
           R"~(<span style="font-weight:bold;font-family:'monospace';white-space:pre-wrap;">b</span></p>)~"},
      {"another font keeps the span",
       line({with(mono("a"), [](render::Run& r) { r.font = "Courier New"; })}),
       {},
       R"~(<p style=""><span style="font-family:'Courier New',monospace;">a</span></p>)~"},
      {"a code line in a heading stays a heading",
       with(line({mono("h")}), [](Paragraph& p) { p.heading = 2; }),
       {},
       R"~(<h2 style="">)~" + span + "h</span></h2>"},
      {"an indented line keeps its style",
       with(line({mono("i")}), [](Paragraph& p) { p.margin_left = 18; }),
       {},
       R"~(<p style="margin-left:18pt;">)~" + span + "i</span></p>"},
      {"an empty line", line({}), {}, R"~(<p style="">&nbsp;</p>)~"},
      {"a line of an empty run",
       line({mono("")}),
       {},
       R"~(<p style="">)~" + span + "&nbsp;</span></p>"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(paragraph_html(c.paragraph, c.terms), c.html) << c.name;
  }
}

// The rule of the text lines is in the page's style sheet exactly when the page has one.
TEST(Paragraphs, TextLineRuleOnlyWhereUsed) {
  Paragraph code;
  code.runs = {run_of("x = 1")};
  code.runs[0].font = "monospace";
  // The closing tag is part of the text searched for, so the rule must also be the last one in the
  // sheet.
  const std::string rule = "p.mono{font-family:'monospace';white-space:pre-wrap}</style>";
  const std::string with_line = to_html(testing::flow_document({code}), {});
  EXPECT_NE(with_line.find(rule), std::string::npos);
  // The rule stands in the head, so whether a text line occurs must be known by the time the head
  // is put together.
  EXPECT_LT(with_line.find(rule), with_line.find("<body>"));
  // The same text without the font, so the font alone makes the difference. The bare selector is
  // searched for, which also shows that the shared sheet does not hold the rule.
  const std::string without = to_html(testing::flow_document({paragraph_of("x = 1")}), {});
  EXPECT_EQ(without.find("p.mono"), std::string::npos);
}

} // namespace
} // namespace vemra::render
