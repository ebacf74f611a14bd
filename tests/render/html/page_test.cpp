// The page frame (head, style sheet, script, notes, body by content kind), escaping and CSS
// numbers, and list numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "render/golden_fixtures.h"
#include "render/html/model_builders.h"
#include "render/model/list_numbers.h"

namespace vemra::render {
namespace {

using testing::body_of;

// The head is compared as one unbroken prefix, so the order of title, style, script, notes and
// first page is part of the check. The title goes through the HTML escaping, and a line feed
// inside a note stays a line feed instead of becoming a <br>.
TEST(Page, HeadAndNotes) {
  Document doc;
  doc.title = "<b>&";
  doc.notes = {"first", "second\nline"};
  const std::string page = to_html(doc, {});
  const std::string head =
      std::string("<!doctype html><html><head><meta charset=\"utf-8\"><title>") +
      "&lt;b&gt;&amp;</title><style>" + std::string(kPageStyleSheet) + "</style><script>" +
      std::string(kPageScript) +
      "</script></head><body><div class=\"notes\">first</div><div "
      "class=\"notes\">second\nline</div><div class=\"page\" id=\"p1\">";
  EXPECT_TRUE(page.starts_with(head)) << page.substr(0, 400);
  EXPECT_TRUE(page.ends_with("</body></html>"));
  // The search is for the attribute, not the bare word, because the style sheet in the head has a
  // .notes rule of its own.
  EXPECT_EQ(to_html(Document{}, {}).find("class=\"notes\""), std::string::npos);
  EXPECT_NE(to_html(Document{}, {}).find("<title></title>"), std::string::npos);
}

// The script is pinned in full: it posts five named keys to the parent window and leaves
// combinations with Ctrl, Meta or Alt alone. The style sheet is pinned only at its start, its end
// and one seam, so rules elsewhere can change without touching this test.
TEST(Page, ScriptAndStyleSheetAsGiven) {
  EXPECT_EQ(kPageScript,
            "addEventListener('keydown',e=>{if(e.ctrlKey||e.metaKey||e.altKey)return;if(['Escape',"
            "'PageUp','PageDown','Home','End'].includes(e.key))parent.postMessage({vemraKey:e.key},"
            "'*')})");
  EXPECT_TRUE(kPageStyleSheet.starts_with(
      "body{margin:0;background:#e6e6e6;font-family:'Segoe UI',Helvetica,Arial,sans-serif;"
      "font-size:11pt;color:#111}.notes{"));
  EXPECT_TRUE(kPageStyleSheet.ends_with(".cap{padding:6px 8px;color:#555;font-size:10pt}"
                                        "img{max-width:100%}"));
  EXPECT_NE(kPageStyleSheet.find("}table.s th.r{position:static}.cap{"), std::string_view::npos);
}

// The pages that say why a document cannot be shown were plain text, which the web view sets in
// its large typewriter face: a notice is a page of its own in the body's face and size.
TEST(Page, NoticeIsASentenceInTheBodyFace) {
  // Kept for a look in the browsers (VEMRA_PAGES_DIR), as the fixtures' pages are.
  vemra::testing::keep_page("notice.html",
                            notice_page("This document is password protected, so Vemra cannot "
                                        "show it."));
  // The message is plain text and is escaped here, so a caller must not escape it first. The extra
  // body.notice rule comes after the shared sheet and is the more specific one, so its white
  // background wins over the grey.
  EXPECT_EQ(notice_page("Vemra could not read this document (it is <damaged> & cut)."),
            "<!doctype html><html><head><meta charset=\"utf-8\"><title></title><style>" +
                std::string(kPageStyleSheet) +
                "body.notice{background:#fff;padding:16px 20px}</style><script>" +
                std::string(kPageScript) +
                "</script></head><body class=\"notice\"><p>Vemra could not read this document "
                "(it is &lt;damaged&gt; &amp; cut).</p></body></html>");
}

// Each slide's width names its index: 100, 101 and 102 pt. Unit 2 therefore has to give the third
// slide, and unit 7, past the end, falls back to the first.
TEST(Page, UnitChoosesTheSlideOrSheet) {
  Document slides;
  Slides list(3);
  for (std::size_t i = 0; i < list.size(); ++i) {
    list[i].width = static_cast<float>(100 + i);
  }
  slides.content = list;
  EXPECT_NE(to_html(slides, {{}, 2}).find("width:102pt"), std::string::npos);
  EXPECT_NE(to_html(slides, {{}, 7}).find("width:100pt"), std::string::npos);
  Document sheets;
  // With no sheets at all there is nothing to choose from, and the body is just the notes.
  sheets.content = Sheets{};
  sheets.notes = {"only the notes"};
  EXPECT_EQ(body_of(to_html(sheets, {})), "<div class=\"notes\">only the notes</div>");
  // The count is of pages, not of units: three slides still give 1.
  EXPECT_EQ(page_count(slides), 1u);
}

TEST(Text, EscapeHtml) {
  EXPECT_EQ(escape_html("\"&'<>"), "&quot;&amp;&#39;&lt;&gt;");
  // Tab and line feed survive, CR LF becomes a single line feed, and the control character 0x01 is
  // dropped while 0x7f is kept.
  EXPECT_EQ(escape_html("a\tb\nc\r\nd\x01\x7f"), "a\tb\nc\nd\x7f");
  EXPECT_EQ(escape_html("\u00e9\u20ac"), "\u00e9\u20ac");
}

TEST(Text, CssNumber) {
  struct Case {
    float value;
    const char* text;
  };
  // Numbers are rounded to two decimals and lose their trailing zeros. As a float 0.995 lies just
  // above the half, so it rounds up to 1.00 and prints "1", while 0.994 gives "0.99". Rounding
  // keeps the sign, hence "-0", and large values are written out in digits, never with an
  // exponent.
  const Case cases[] = {{12, "12"},      {7.2f, "7.2"},   {1234.5f, "1234.5"},
                        {-0.001f, "-0"}, {3.6f, "3.6"},   {100, "100"},
                        {0.004f, "0"},   {12.2f, "12.2"}, {1e20f, "100000002004087734272"},
                        {-18, "-18"},    {0.995f, "1"},   {0.994f, "0.99"}};
  for (const auto& c : cases) {
    EXPECT_EQ(css_number(c.value), c.text) << c.value;
  }
  // CSS has no plain number for NaN or infinity, so both become 0 and the declaration stays valid.
  EXPECT_EQ(css_number(std::numeric_limits<float>::quiet_NaN()), "0");
  EXPECT_EQ(css_number(std::numeric_limits<float>::infinity()), "0");
  EXPECT_EQ(color_text(Rgb{31, 78, 121}), "#1f4e79");
}

TEST(ListNumbers, EveryCode) {
  struct Case {
    std::uint32_t value;
    std::uint8_t code;
    const char* text;
  };
  // Letters repeat instead of counting in base 26: 27 is "AA" and 28 is "bb". For 1000, 999 mod 26
  // is 11, the letter L, which would stand 39 times but is cut at ten. Zero has no Roman form and
  // gives nothing, while as a letter it is treated like 1. Ordinals from 11 to 13 take "th", also
  // in 111. Codes without a format of their own print the plain number.
  const Case cases[] = {
      {1994, 1, "MCMXCIV"}, {4, 1, "IV"},
      {0, 1, ""},           {14, 2, "xiv"},
      {0, 3, "A"},          {1, 3, "A"},
      {26, 3, "Z"},         {27, 3, "AA"},
      {52, 3, "ZZ"},        {1000, 3, "LLLLLLLLLL"},
      {28, 4, "bb"},        {1, 5, "1st"},
      {2, 5, "2nd"},        {3, 5, "3rd"},
      {4, 5, "4th"},        {11, 5, "11th"},
      {12, 5, "12th"},      {13, 5, "13th"},
      {21, 5, "21st"},      {111, 5, "111th"},
      {0, 5, "0th"},        {7, 22, "07"},
      {123, 22, "123"},     {7, 0, "7"},
      {7, 23, "7"},         {7, 255, "7"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format_list_number(c.value, c.code), c.text) << c.value << " code " << int(c.code);
  }
  // A hundred M's would be needed here; the cap keeps the text short however large the number in a
  // document is.
  EXPECT_EQ(to_roman(100000), std::string(40, 'M'));
  EXPECT_LE(to_roman(3999999).size(), 41u);
}

} // namespace
} // namespace vemra::render
