// Every text that comes from a document reaches the page escaped, and pictures only ever as
// data: addresses of the model's picture types. The page is scanned tag by tag: only the
// writer's own elements and attributes may appear, and the head holds exactly the page's own
// style sheet and script.
#include <gtest/gtest.h>

#include <set>

#include "render/html/model_builders.h"

namespace vemra::render {
namespace {

using testing::paragraph_of;

// The text holds both kinds of quotes, which could end an attribute value, closing tags for style
// and title, which could end those elements early, and an entity that is already escaped.
const std::string kHostile =
    "<script>alert(1)</script>\"' onload=\"alert(2)\" '</style><img src=x onerror=alert(3)>"
    "</title>&lt;";

// Opening and closing tags are looked up here alike. The comparison is case-sensitive, so the
// writer's tags must be in lower case, and "!doctype" is listed because the scan reads the
// exclamation mark as part of the name.
const std::set<std::string> kTags = {
    "!doctype", "html", "head",  "meta",     "title", "style",  "script", "body", "div",
    "p",        "h1",   "h2",    "h3",       "h4",    "h5",     "h6",     "span", "ul",
    "ol",       "li",   "table", "colgroup", "col",   "tr",     "td",     "th",   "img",
    "hr",       "br",   "mark",  "svg",      "defs",  "marker", "path",   "line", "h2"};
// There is no href and no event handler such as onload or onerror here, so either one fails the
// scan wherever it appears as an attribute. A new attribute in the writer's output has to be added
// to this list.
const std::set<std::string> kAttributes = {"charset",
                                           "style",
                                           "class",
                                           "id",
                                           "src",
                                           "alt",
                                           "colspan",
                                           "rowspan",
                                           "viewBox",
                                           "preserveAspectRatio",
                                           "d",
                                           "fill",
                                           "fill-rule",
                                           "stroke",
                                           "stroke-width",
                                           "vector-effect",
                                           "stroke-linejoin",
                                           "x1",
                                           "y1",
                                           "x2",
                                           "y2",
                                           "refX",
                                           "refY",
                                           "markerWidth",
                                           "markerHeight",
                                           "orient",
                                           "markerUnits",
                                           "marker-start",
                                           "marker-end",
                                           "html"};

// Checks every tag of the page; returns the failures found.
std::vector<std::string> scan_tags(const std::string& page) {
  std::vector<std::string> failures;
  std::size_t at = 0;
  // Each "<" outside an attribute value counts as the start of a tag, even within the page's own
  // style sheet and script. Text that was left unescaped therefore shows up as an unknown element,
  // and a plain "<" comparison in the script would be reported too.
  while ((at = page.find('<', at)) != std::string::npos) {
    std::size_t i = at + 1;
    if (i < page.size() && page[i] == '/') {
      ++i;
    }
    std::size_t name_end = i;
    while (name_end < page.size() &&
           (std::isalnum(static_cast<unsigned char>(page[name_end])) || page[name_end] == '!')) {
      ++name_end;
    }
    const std::string name = page.substr(i, name_end - i);
    // An empty name, as from "<" followed by a space, is not in the set either and is reported
    // like an unknown element.
    if (!kTags.contains(name)) {
      failures.push_back("element <" + name + "> at " + std::to_string(at));
    }
    // Attributes: name="value" pairs (values hold no double quote) up to ">" or "/>".
    std::size_t k = name_end;
    while (k < page.size() && page[k] != '>') {
      if (page[k] == ' ') {
        ++k;
        continue;
      }
      // The slash of "/>" is stepped over so that the loop ends at the ">" as with other tags.
      if (page[k] == '/' && k + 1 < page.size() && page[k + 1] == '>') {
        ++k;
        continue;
      }
      const std::size_t eq = page.find('=', k);
      const std::size_t space = page.find_first_of(" >", k);
      // The next "=" may lie far beyond this word, in a later attribute or tag. In "<!doctype
      // html>" it comes after the ">", so "html" is taken as a word without a value.
      if (eq == std::string::npos || eq > space) {
        // A bare word (the doctype's "html").
        const std::string word = page.substr(k, space - k);
        if (!kAttributes.contains(word)) {
          failures.push_back("bare attribute " + word + " at " + std::to_string(k));
        }
        k = space;
        continue;
      }
      const std::string attribute = page.substr(k, eq - k);
      if (!kAttributes.contains(attribute)) {
        failures.push_back("attribute " + attribute + " at " + std::to_string(k));
      }
      // Without an opening quote the end of the value is unknown, so the rest of this tag is given
      // up and the search goes on at the next "<".
      if (eq + 1 >= page.size() || page[eq + 1] != '"') {
        failures.push_back("unquoted value of " + attribute);
        break;
      }
      const std::size_t close = page.find('"', eq + 2);
      const std::string value = page.substr(eq + 2, close - eq - 2);
      // The address must begin with one of these complete prefixes, up to the comma. A picture
      // type outside the list, or a type with extra text behind it, fails, as does an ordinary web
      // address.
      if (attribute == "src" && !(value.starts_with("data:image/png;base64,") ||
                                  value.starts_with("data:image/jpeg;base64,") ||
                                  value.starts_with("data:image/gif;base64,") ||
                                  value.starts_with("data:image/bmp;base64,") ||
                                  value.starts_with("data:image/svg+xml;base64,"))) {
        failures.push_back("picture source " + value.substr(0, 40));
      }
      // HTML permits "<" within quotes, but the scan jumps over values and would not meet it
      // again, so it is reported here as text that was not escaped.
      if (value.find('<') != std::string::npos) {
        failures.push_back("a < inside the value of " + attribute);
      }
      k = close + 1;
    }
    // The search resumes at the end of the tag, so whatever stood inside its values is not taken
    // for further tags.
    at = k;
  }
  return failures;
}

// The comparison is exact, case included, and the search moves on by one character, so overlapping
// matches count as well.
std::size_t occurrences(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
    ++n;
  }
  return n;
}

// The type is the caller's choice and need not be a picture type. The alternative text is hostile
// whichever type is given, so its quotes are tested wherever the writer puts it in an attribute.
Image picture(std::string mime) {
  Image image;
  image.mime = std::move(mime);
  image.data = {'<', 's', 'v', 'g', '>'};
  image.alt = kHostile;
  return image;
}

// The second run makes the writer go from one run to the next, and gives search terms a hit in
// each of them. The font name and the bullet are document data too, so they get the same treatment
// as the text.
Paragraph hostile_paragraph() {
  Paragraph p = paragraph_of(kHostile);
  p.runs[0].font = kHostile;
  p.bullet = U'<';
  p.runs.push_back(testing::run_of("tail " + kHostile));
  return p;
}

void expect_safe(const Document& doc, const std::vector<std::string>& terms, const char* name) {
  // Units 0 to 2 are asked for whatever the document holds. The slide document has one slide and
  // the sheet document two sheets, so a unit past the end must give a page that passes as well.
  for (std::size_t unit = 0; unit < 3; ++unit) {
    const std::string page = to_html(doc, {terms, unit});
    for (const auto& failure : scan_tags(page)) {
      ADD_FAILURE() << name << " unit " << unit << ": " << failure;
    }
    // The one allowed occurrence is the page's own script. The hostile text contains the same tag,
    // so a second one means that it got through unescaped. The counts below work the same way for
    // the style sheet and the title.
    EXPECT_EQ(occurrences(page, "<script"), 1u) << name;
    EXPECT_EQ(occurrences(page, "</script"), 1u) << name;
    EXPECT_EQ(occurrences(page, "<style"), 1u) << name;
    EXPECT_EQ(occurrences(page, "</style"), 1u) << name;
    EXPECT_EQ(occurrences(page, "</title"), 1u) << name;
    // Escaped, the quote after "onload=" is no longer a plain double quote, so this exact string
    // must not occur at all.
    EXPECT_EQ(page.find("onload=\""), std::string::npos) << name;
    // Both searches must stop at the same place: either the text is not on the page, or its first
    // appearance is followed by an escaped ">".
    EXPECT_EQ(page.find("onerror=alert"), page.find("onerror=alert(3)&gt;")) << name;
    EXPECT_EQ(page.find("alert(1)</"), std::string::npos) << name;
  }
}

TEST(HostileText, EveryTextFieldOfAFlowDocument) {
  Document doc;
  doc.title = kHostile;
  doc.notes = {kHostile, kHostile};
  doc.page = PageGeometry{600, 800, 72, 72, 72, 72};
  Paragraph tab_row = hostile_paragraph();
  // The tab layout is switched on and a tab put between two hostile texts, so that the pieces on
  // both sides of it are tested.
  tab_row.tab_layout = true;
  tab_row.runs[0].text += "\t" + kHostile;
  Paragraph item = hostile_paragraph();
  item.list = ListKind::Numbered;
  TableCell cell;
  // Besides a proper picture the cell holds one whose type is no picture and one whose type
  // carries a quote and an attribute. Neither type may reach a src value as it stands.
  cell.blocks = {hostile_paragraph(), picture("image/png"), picture("text/html"),
                 picture("image/png\" onload=\"x"), PageBreak{}};
  Table table;
  table.rows.push_back({cell});
  Frame frame;
  // The table is also nested in a frame, so its cells are reached by a second path besides the one
  // from the flow itself.
  frame.blocks = {hostile_paragraph(), table};
  auto& flow = std::get<Flow>(doc.content);
  flow = {hostile_paragraph(), tab_row, item, table, frame, picture("image/svg+xml")};
  doc.page_setup.header = {hostile_paragraph()};
  Section section;
  section.footer = {hostile_paragraph()};
  doc.page_setup.sections = {section};
  expect_safe(doc, {}, "flow");
  // These terms hit the very characters that need escaping. A mark has to enclose the whole
  // escaped character: one placed before escaping would be escaped itself, and one placed inside
  // an entity would break it.
  expect_safe(doc, {"script", "<", "\"", "'"}, "flow with marks");
}

TEST(HostileText, SlidesAndSheets) {
  Document slides;
  Slide slide;
  // The background has its own place in the model beside the shapes, so it is given a type that is
  // no picture as well.
  slide.background_image = picture("text/javascript");
  Shape text;
  text.content = ShapeText{hostile_paragraph()};
  Shape table;
  SlideTable slide_table;
  SlideTableCell slide_cell;
  slide_cell.paragraphs = {hostile_paragraph()};
  slide_table.rows.push_back({{slide_cell}, 10});
  table.content = slide_table;
  Shape cropped;
  // The type itself closes the attribute and opens a script element, here on a picture that is
  // also cropped.
  cropped.content = picture("image/x\"><script>");
  cropped.crop = Crop{0.1f, 0, 0, 0};
  Shape path;
  // Path data is a string that belongs in an attribute. Its quote would end the value, and the
  // trailing d=" would make the rest look well formed.
  path.geometry = ShapePath{"M0 0\"/><script>alert(1)</script><path d=\"", 10, 10};
  slide.shapes = {text, table, cropped, path};
  slides.content = Slides{slide};
  slides.title = kHostile;
  expect_safe(slides, {"script"}, "slides");

  Document sheets;
  Sheet sheet;
  sheet.name = kHostile;
  SheetCell sheet_cell;
  sheet_cell.text = kHostile;
  sheet.rows = {{sheet_cell, sheet_cell}};
  // The sheet claims five rows but holds one, so the page is also scanned for a sheet that is only
  // partly present.
  sheet.total_rows = 5;
  // With two sheets the hostile name occurs more than once in the document, and units 0 and 1 each
  // have a sheet to show.
  sheets.content = Sheets{sheet, sheet};
  sheets.notes = {kHostile};
  expect_safe(sheets, {"script"}, "sheets");
}

} // namespace
} // namespace vemra::render
