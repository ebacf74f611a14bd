// The .docx reader over small packages zipped in the test: the value parsers, styles, numbering,
// sections and page fields, and the body walker's paragraphs, runs, breaks and lists.
#include <gtest/gtest.h>

#include <cmath>

#include "formats/xml_reader.h"
#include "render/ooxml_values.h"
#include "render/text/docx/docx_package.h"
#include "render/text/docx/docx_reader.h"

namespace vemra::render {
namespace {

using testing::docx_numbering;
using testing::docx_package;
using testing::docx_styles;
using testing::item;

// Uses EXPECT rather than ASSERT because the fatal macros need a function that returns void. A
// failed render is therefore recorded here and the caller goes on with an empty Document, so its
// own checks fail too instead of reading an optional without a value.
Document render_ok(const std::vector<std::uint8_t>& bytes, const RenderOptions& options = {}) {
  auto doc = render_docx(bytes, options);
  EXPECT_TRUE(doc.has_value());
  return doc ? std::move(*doc) : Document{};
}

// Builds a new package for each call, so nothing carries over between cases. The extra items are
// further package parts, such as word/styles.xml or word/footnotes.xml, and are moved on rather
// than copied.
Document render_body(const std::string& body, std::vector<testing::ZipItem> extra = {}) {
  return render_ok(docx_package(body, std::move(extra)));
}

// Returns a reference into doc, so the Document must be a named variable that outlives the result;
// binding the result of a call on a temporary would leave it dangling. When the content holds
// another alternative the shared empty flow is returned, and a size check then fails where
// std::get would throw.
const Flow& flow(const Document& doc) {
  static const Flow empty;
  const Flow* blocks = std::get_if<Flow>(&doc.content);
  return blocks != nullptr ? *blocks : empty;
}

// Returns its own string, unlike flow, so a temporary Document can be passed straight in.
std::string flow_dump(const Document& doc) {
  return dump_blocks(flow(doc));
}

// Parses one empty-element tag and hands it to the callback.
template <class F> void with_tag(const std::string& xml, F&& callback) {
  // The reader is local and the event is a reference obtained from it, so the callback runs while
  // both are alive. A callback must copy what it wants to keep from the tag.
  formats::XmlReader reader(xml);
  for (;;) {
    const formats::XmlEvent& event = reader.next();
    // Start is accepted beside Empty so that a case may also be written as an open tag. Other
    // events before the first tag are passed over by the loop.
    if (event.kind == formats::XmlEventKind::Empty || event.kind == formats::XmlEventKind::Start) {
      callback(event.tag);
      return;
    }
    // Both ends of the input must stop the loop, or a string without a tag would keep it running.
    // The callback is then not called, so the failure is added here; otherwise a case expecting
    // unset properties would pass by accident.
    if (event.kind == formats::XmlEventKind::EndOfDocument ||
        event.kind == formats::XmlEventKind::Error) {
      ADD_FAILURE() << "no tag in " << xml;
      return;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Value parsers

TEST(OoxmlValues, Numbers) {
  struct Case {
    std::string text;
    std::optional<float> value; // nullopt: none; NAN: a NaN
  };
  // A sign, a missing digit group on one side of the point and an exponent are accepted, as are
  // the words for infinity and NaN in mixed case. Spaces, hexadecimal, a comma or an exponent
  // without digits give no value. The text 1e39 lies above the largest float, about 3.4e38, and is
  // expected as infinity rather than as a failure.
  const Case cases[] = {
      {"12", 12.0f},
      {"-1.5", -1.5f},
      {"+2", 2.0f},
      {".5", 0.5f},
      {"5.", 5.0f},
      {"1e3", 1000.0f},
      {"1E-2", 0.01f},
      {"inf", INFINITY},
      {"-Infinity", -INFINITY},
      {"NaN", NAN},
      {"1e39", INFINITY},
      {"", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"1e", std::nullopt},
      {"0x10", std::nullopt},
      {"+", std::nullopt},
      {"--1", std::nullopt},
      {"nan(1)", std::nullopt},
      {"1,5", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto value = parse_f32_owned(c.text);
    // Must be fatal, since the lines below dereference both optionals on the strength of this
    // check.
    ASSERT_EQ(value.has_value(), c.value.has_value());
    if (!value) {
      continue;
    }
    // A NaN is unequal to itself, so the comparison in the other branch would fail even for the
    // right result.
    if (std::isnan(*c.value)) {
      EXPECT_TRUE(std::isnan(*value));
    } else {
      EXPECT_FLOAT_EQ(*value, *c.value);
    }
    // The finite parser must give a value exactly when the expected number is finite: inf, NaN and
    // 1e39 parse above but give nothing here. Texts without a value have already left through the
    // continue, so c.value can be dereferenced.
    EXPECT_EQ(parse_finite_f32(c.text).has_value(), std::isfinite(*c.value));
  }
}

TEST(OoxmlValues, CountsAndColours) {
  // A leading plus and leading zeros are allowed. 255 is the last value that fits, and 256 must
  // give none instead of wrapping round to 0.
  const std::pair<std::string, std::optional<std::uint32_t>> u8_cases[] = {{"+7", 7},
                                                                           {"007", 7},
                                                                           {"255", 255},
                                                                           {"256", std::nullopt},
                                                                           {"-1", std::nullopt},
                                                                           {"+", std::nullopt},
                                                                           {"", std::nullopt},
                                                                           {" 1", std::nullopt}};
  for (const auto& [text, value] : u8_cases) {
    SCOPED_TRACE(text);
    const auto parsed = parse_u8_owned(text);
    // The parsed byte is widened to the type of the table, which also makes a failure print it as
    // a number and not as a character.
    EXPECT_EQ(parsed ? std::optional<std::uint32_t>(*parsed) : std::nullopt, value);
  }
  // 4294967295 is 2^32 - 1, the largest value that fits; one more must give none rather than 0.
  EXPECT_EQ(parse_u32_owned("4294967295"), 4294967295u);
  EXPECT_EQ(parse_u32_owned("4294967296"), std::nullopt);
  // The digits may mix upper and lower case: 1f, 4E and 7A are 31, 78 and 122. Neither the word
  // auto nor a leading hash is read as a colour, so a caller that gives auto a meaning has to
  // handle it itself.
  EXPECT_EQ(hex_color_owned("1f4E7A"), (Rgb{31, 78, 122}));
  EXPECT_EQ(hex_color_owned("auto"), std::nullopt);
  EXPECT_EQ(hex_color_owned("#1F4E7A"), std::nullopt);
}

// ---------------------------------------------------------------------------------------------
// Styles

TEST(DocxStyles, ParagraphChildren) {
  struct Case {
    std::string tag;
    DocxParaProps expected;
  };
  // Builds the expected properties in points, with the line height as a multiple. An argument left
  // out or given as {} means the field must stay unset, which differs from zero.
  const auto props = [](std::optional<float> before, std::optional<float> after,
                        std::optional<float> line, std::optional<float> left = {},
                        std::optional<float> first = {}) {
    DocxParaProps p;
    p.space_before = before;
    p.space_after = after;
    p.line_height = line;
    p.indent_left = left;
    p.indent_first_line = first;
    return p;
  };
  // Distances are twentieths of a point: 240 gives 12, and a hanging indent of 360 gives a first
  // line of -18. An automatic line height counts in 240ths, so 360 gives 1.5. It is held between
  // 0.5 and 5: 60 would be 0.25 and becomes 0.5, 2400 would be 10 and becomes 5. Zero, a negative
  // value or the exact rule sets none. w:left wins over w:start whatever their order, but an
  // infinite left is passed over and start=360 gives 18.
  const Case cases[] = {
      {R"(<w:spacing w:before="240" w:after="120" w:line="360" w:lineRule="auto"/>)",
       props(12, 6, 1.5f)},
      {R"(<w:spacing w:before="240" w:after="120" w:line="360" w:lineRule="exact"/>)",
       props(12, 6, {})},
      {R"(<w:spacing w:line="60"/>)", props({}, {}, 0.5f)},
      {R"(<w:spacing w:line="2400"/>)", props({}, {}, 5.0f)},
      {R"(<w:spacing w:line="0"/>)", props({}, {}, {})},
      {R"(<w:spacing w:line="-240" w:before="inf" w:after="nan"/>)", props({}, {}, {})},
      {R"(<w:ind w:start="720" w:hanging="360"/>)", props({}, {}, {}, 36, -18)},
      {R"(<w:ind w:start="720" w:left="1440" w:hanging="360"/>)", props({}, {}, {}, 72, -18)},
      {R"(<w:ind w:left="Infinity" w:start="360"/>)", props({}, {}, {}, 18)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    // The reader changes p in place, so a fresh one per case is what shows that fields the tag
    // does not mention stay unset.
    DocxParaProps p;
    with_tag(c.tag,
             [&](const formats::XmlTag& tag) { read_docx_ppr_child(p, tag.local_name(), tag); });
    EXPECT_EQ(p.space_before, c.expected.space_before);
    EXPECT_EQ(p.space_after, c.expected.space_after);
    EXPECT_EQ(p.line_height, c.expected.line_height);
    EXPECT_EQ(p.indent_left, c.expected.indent_left);
    EXPECT_EQ(p.indent_first_line, c.expected.indent_first_line);
  }
}

TEST(DocxStyles, RunChildren) {
  // The first name is the minor font and the second the major one, as the two theme cases below
  // depend on.
  DocxThemeFonts theme{"Calibri", "Cambria"};
  // Writes out just the properties that are set, so an empty string means the tag changed nothing.
  // This tells a property switched off, such as no-u, from one that was not mentioned.
  const auto describe = [](const DocxRunProps& p) {
    std::string s;
    if (p.size) {
      // std::to_string prints six decimals, so 10.5 is 10.500000 and the first five characters are
      // 10.50.
      s += "size=" + std::to_string(*p.size).substr(0, 5) + ";";
    }
    // The colour is an optional inside an optional: the outer one says that a colour was given,
    // and an empty inner one says it was auto. Testing the outer one alone would mix the two up.
    if (p.color) {
      s += *p.color ? "color;" : "auto;";
    }
    if (p.font) {
      s += "font=" + *p.font + ";";
    }
    if (p.underline) {
      s += *p.underline ? "u;" : "no-u;";
    }
    // The enum is written as its number, so reordering its values breaks the expected strings. An
    // unknown word still sets the property, to value 0, and does not leave it unset.
    if (p.valign) {
      s += "valign=" + std::to_string(static_cast<int>(*p.valign)) + ";";
    }
    return s;
  };
  // Font sizes are half points, so 21 gives 10.5. A missing value, an infinity and 1e39, which
  // overflows to infinity, leave the size unset. A font named directly in w:ascii wins over the
  // theme font beside it.
  const std::pair<std::string, std::string> cases[] = {
      {R"(<w:sz w:val="21"/>)", "size=10.50;"},
      {R"(<w:sz/>)", ""},
      {R"(<w:sz w:val="INF"/>)", ""},
      {R"(<w:sz w:val="1e39"/>)", ""},
      {R"(<w:color w:val="auto"/>)", "auto;"},
      {R"(<w:color w:val="1F4E79"/>)", "color;"},
      {R"(<w:u w:val="double"/>)", "u;"},
      {R"(<w:u w:val="none"/>)", "no-u;"},
      {R"(<w:vertAlign w:val="superscript"/>)", "valign=1;"},
      {R"(<w:vertAlign w:val="x"/>)", "valign=0;"},
      {R"(<w:rFonts w:asciiTheme="minorHAnsi"/>)", "font=Calibri;"},
      {R"(<w:rFonts w:asciiTheme="majorHAnsi"/>)", "font=Cambria;"},
      {R"(<w:rFonts w:ascii="Arial" w:asciiTheme="minorHAnsi"/>)", "font=Arial;"},
  };
  for (const auto& [xml, expected] : cases) {
    SCOPED_TRACE(xml);
    DocxRunProps p;
    with_tag(xml, [&](const formats::XmlTag& tag) {
      read_docx_rpr_child(p, tag.local_name(), tag, theme);
    });
    EXPECT_EQ(describe(p), expected);
  }
  // With a theme that names no fonts, the theme reference must leave the font unset, not set to an
  // empty name that would hide a font from a lower layer.
  DocxRunProps p;
  with_tag(R"(<w:rFonts w:asciiTheme="minorHAnsi"/>)", [&](const formats::XmlTag& tag) {
    read_docx_rpr_child(p, tag.local_name(), tag, DocxThemeFonts{});
  });
  EXPECT_EQ(p.font, std::nullopt);
}

TEST(DocxStyles, CascadeHeadingsAndChains) {
  // One styles part serves the whole test. The document defaults give 22 half points, 11 pt, and
  // 160 twentieths after a paragraph, 8 pt. H2 is based on Normal, A and B are based on each
  // other, and Dup is defined twice. Several styles have no w:type and are still expected to be
  // read.
  const DocxStyles styles = read_docx_styles(
      docx_styles(
          R"(<w:docDefaults><w:rPrDefault><w:rPr><w:sz w:val="22"/></w:rPr></w:rPrDefault>)"
          R"(<w:pPrDefault><w:pPr><w:spacing w:after="160"/></w:pPr></w:pPrDefault></w:docDefaults>)"
          R"(<w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/>)"
          R"(<w:pPr><w:rPr><w:b/></w:rPr></w:pPr><w:rPr><w:color w:val="1F4E79"/></w:rPr></w:style>)"
          R"(<w:style w:type="paragraph" w:styleId="H2"><w:name w:val="Heading 2"/><w:basedOn w:val="Normal"/>)"
          R"(<w:rPr><w:sz w:val="32"/></w:rPr></w:style>)"
          R"(<w:style w:type="character" w:styleId="Plain"><w:rPr><w:color w:val="auto"/></w:rPr></w:style>)"
          R"(<w:style w:styleId="H9"><w:name w:val="heading 9"/></w:style>)"
          R"(<w:style w:styleId="H0"><w:name w:val="heading 0"/></w:style>)"
          R"(<w:style w:styleId="T"><w:name w:val="Title"/></w:style>)"
          R"(<w:style w:styleId="Bare"><w:name w:val="heading"/></w:style>)"
          R"(<w:style w:styleId="H2a"><w:name w:val="Heading 2a"/></w:style>)"
          R"(<w:style w:styleId="Hm"><w:name w:val="Heading -1"/></w:style>)"
          R"(<w:style w:styleId="A"><w:basedOn w:val="B"/></w:style>)"
          R"(<w:style w:styleId="B"><w:basedOn w:val="A"/></w:style>)"
          R"(<w:style w:styleId="Dup"><w:name w:val="first"/></w:style>)"
          R"(<w:style w:styleId="Dup"><w:name w:val="second"/></w:style>)"
          R"(<w:style w:type="table" w:styleId="Nil"><w:tblPr><w:tblBorders><w:top w:val="nil"/>)"
          R"(<w:left w:val="none"/></w:tblBorders></w:tblPr></w:style>)"
          R"(<w:style w:type="table" w:styleId="Grid"><w:tblPr><w:tblBorders><w:insideH w:val="single"/>)"
          R"(</w:tblBorders></w:tblPr></w:style>)"
          R"(<w:style w:type="table" w:styleId="GridChild"><w:basedOn w:val="Grid"/></w:style>)"),
      std::nullopt);
  EXPECT_EQ(styles.default_paragraph_style, "Normal");
  // The size 32 / 2 = 16 is H2's own and hides the default 11, while the colour comes through
  // basedOn from Normal. The bold sits in the rPr inside Normal's pPr, which formats the paragraph
  // mark, so it must not reach the run.
  const DocxRunProps run = resolve_docx_run_props(styles, "H2", std::nullopt, {});
  EXPECT_EQ(run.size, 16.0f);
  EXPECT_EQ(run.color, std::optional<std::optional<Rgb>>(Rgb{0x1f, 0x4e, 0x79}));
  EXPECT_EQ(run.bold, std::nullopt) << "the paragraph mark's rPr is not a run layer";
  // Without a paragraph or character style what remains is the document defaults, 22 / 2 = 11.
  EXPECT_EQ(resolve_docx_run_props(styles, std::nullopt, std::nullopt, {}).size, 11.0f);
  // std::in_place builds an outer optional that holds an empty inner one, meaning a colour set to
  // auto. Plain must override Normal's 1F4E79 with it; a plain std::nullopt would mean that no
  // layer gave a colour.
  EXPECT_EQ(resolve_docx_run_props(styles, "H2", "Plain", {}).color,
            std::optional<std::optional<Rgb>>(std::in_place));
  // Neither H2 nor Normal sets a spacing, so the value falls through to the paragraph defaults,
  // 160 / 20 = 8.
  EXPECT_EQ(resolve_docx_para_props(styles, "H2", {}).space_after, 8.0f);

  // The level comes from the style's name, not its id, and upper or lower case does not matter.
  // Numbers are brought into 1 to 6, so heading 9 gives 6 and heading 0 gives 1, and Title counts
  // as 1. A name without a number, with a letter after it or with a minus sign gives none, as does
  // an unknown id.
  const std::pair<std::string, std::optional<std::uint8_t>> headings[] = {
      {"H2", 2},
      {"H9", 6},
      {"H0", 1},
      {"T", 1},
      {"Bare", std::nullopt},
      {"H2a", std::nullopt},
      {"Hm", std::nullopt},
      {"Missing", std::nullopt}};
  for (const auto& [id, level] : headings) {
    EXPECT_EQ(docx_heading_level(styles, id), level) << id;
  }
  // A and B form a loop, so following basedOn has no natural end. The chain is cut at
  // kDocxMaxStyleChain, and reaching exactly that length shows that the limit ended it, with the
  // two styles repeated inside.
  EXPECT_EQ(docx_style_chain(styles, std::string("A")).size(), kDocxMaxStyleChain);
  // Of two definitions with the same id, the later one replaces the earlier.
  EXPECT_EQ(styles.styles.at("Dup").name, "second");
  // Borders given as nil or none do not count as borders. One inner border is enough for Grid, and
  // GridChild has none of its own and finds that one through basedOn.
  EXPECT_FALSE(docx_table_style_has_borders(styles, "Nil"));
  EXPECT_TRUE(docx_table_style_has_borders(styles, "Grid"));
  EXPECT_TRUE(docx_table_style_has_borders(styles, "GridChild"));
}

// ---------------------------------------------------------------------------------------------
// Numbering

TEST(DocxNumbering, ListKinds) {
  // The level +1 is read as 1, while -1 and 300 do not fit the uint8_t used for a level and must
  // not disturb levels 0 to 3. Number 6 names two definitions and also overrides its level 0 with
  // a bullet; it is expected as numbered, so the override does not change the kind.
  const NumberingTable table = read_docx_numbering(docx_numbering(
      R"(<w:abstractNum w:abstractNumId="1">)"
      R"(<w:lvl w:ilvl="0"><w:numFmt w:val="decimal"/></w:lvl>)"
      R"(<w:lvl w:ilvl="+1"><w:numFmt w:val="bullet"/></w:lvl>)"
      R"(<w:lvl w:ilvl="2"><w:numFmt w:val="none"/></w:lvl>)"
      R"(<w:lvl w:ilvl="-1"><w:numFmt w:val="decimal"/></w:lvl>)"
      R"(<w:lvl w:ilvl="300"><w:numFmt w:val="decimal"/></w:lvl></w:abstractNum>)"
      R"(<w:abstractNum w:abstractNumId="2"><w:lvl w:ilvl="0"><w:numFmt w:val="upperRoman"/></w:lvl>)"
      R"(</w:abstractNum>)"
      R"(<w:num w:numId="5"><w:abstractNumId w:val="1"/></w:num>)"
      R"(<w:num w:numId="6"><w:abstractNumId w:val="1"/><w:abstractNumId w:val="2"/>)"
      R"(<w:lvlOverride w:ilvl="0"><w:lvl w:ilvl="0"><w:numFmt w:val="bullet"/></w:lvl></w:lvlOverride></w:num>)"));
  struct Case {
    std::optional<std::string> num_id;
    std::uint8_t level;
    ListKind kind;
  };
  // A missing id and the id 0 both mean that the paragraph is not in a list. Other ids give a list
  // even when little is known of it: the format none, the undefined level 3 and the unknown id 99
  // all fall back to bullets.
  const Case cases[] = {
      {"5", 0, ListKind::Numbered},      {"5", 1, ListKind::Bulleted},
      {"5", 2, ListKind::Bulleted},      {"5", 3, ListKind::Bulleted},
      {"6", 0, ListKind::Numbered},      {"0", 0, ListKind::None},
      {std::nullopt, 0, ListKind::None}, {"99", 4, ListKind::Bulleted},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(docx_list_kind(table, c.num_id, c.level), c.kind)
        << c.num_id.value_or("none") << " " << int(c.level);
  }
  // With no definitions at all an item still counts as bulleted, so a package without a numbering
  // part keeps its lists.
  EXPECT_EQ(docx_list_kind(empty_numbering_table(), "3", 0), ListKind::Bulleted);
}

// ---------------------------------------------------------------------------------------------
// Sections

TEST(DocxSections, PageSizeMarginsBordersAndReferences) {
  // The sectPr elements close sections of two, one and no paragraphs: the first is held by its
  // second paragraph, the others stand directly in the body. The last sectPr is left open at the
  // end of the text and adds no fourth section. Later sections leave out or spoil values on
  // purpose, to show which ones carry over from the section before.
  const auto sections = read_docx_sections(testing::docx_document(
      R"(<w:p/><w:p><w:pPr><w:sectPr><w:pgSz w:w="11906" w:h="16838"/><w:pgMar w:top="-1440"/>)"
      R"(<w:headerReference w:type="default" r:id="h1"/><w:headerReference w:type="first" r:id="h2"/>)"
      R"(<w:headerReference w:type="even" r:id="h3"/><w:titlePg/>)"
      R"(<w:pgBorders w:offsetFrom="page"><w:top w:val="single" w:sz="4" w:space="24" w:color="FF0000"/>)"
      R"(</w:pgBorders></w:sectPr></w:pPr></w:p>)"
      R"(<w:p/><w:sectPr><w:pgMar w:top="1440" w:header="inf"/><w:titlePg w:val="0"/>)"
      R"(<w:headerReference w:type="first"/><w:type w:val="continuous"/>)"
      R"(<w:pgBorders w:offsetFrom="text"><w:top w:val="none"/><w:left w:val="double" w:sz="200"/>)"
      R"(</w:pgBorders></w:sectPr>)"
      R"(<w:sectPr><w:pgBorders><w:top w:val="single" w:sz="1"/></w:pgBorders><w:pgSz w:w="NaN"/>)"
      R"(</w:sectPr><w:p/><w:sectPr>)"));
  // Fatal, because the sections are indexed below.
  ASSERT_EQ(sections.size(), 3u);
  const SectionProps& a = sections[0];
  // Page sizes are twentieths of a point: 11906 / 20 = 595.3 and 16838 / 20 = 841.9.
  EXPECT_FLOAT_EQ(a.width, 595.3f);
  EXPECT_FLOAT_EQ(a.height, 841.9f);
  // A negative margin is kept with its sign, -1440 / 20 = -72, and is not raised to zero.
  EXPECT_EQ(a.margin_top, -72);
  EXPECT_EQ(a.header_default, "h1");
  EXPECT_EQ(a.header_first, "h2");
  // titlePg without a value means on; the second section turns it off with w:val="0".
  EXPECT_TRUE(a.title_page);
  EXPECT_EQ(a.paragraph_count, 2u) << "the paragraph holding the sectPr counts for its section";
  ASSERT_TRUE(a.border);
  // Border widths are eighths of a point, so 4 gives 0.5, while the space of 24 is already in
  // points. Widths are held between 0.25 and 12: the 200 of the second section would be 25 and
  // becomes 12, and the 1 of the third would be 0.125 and becomes 0.25.
  EXPECT_EQ(a.border->width, 0.5f);
  EXPECT_EQ(a.border->space, 24);
  EXPECT_EQ(a.border->color, (Rgb{255, 0, 0}));
  EXPECT_FALSE(a.border->from_text);

  const SectionProps& b = sections[1];
  EXPECT_FLOAT_EQ(b.width, 595.3f) << "page size inherited";
  EXPECT_EQ(b.margin_top, 72);
  EXPECT_EQ(b.header_distance, 36) << "an infinite distance is unusable";
  // This section does not mention a default header and so keeps h1. Its first-page reference has
  // no r:id, which clears the inherited h2 instead of leaving it in force.
  EXPECT_EQ(b.header_default, "h1");
  EXPECT_EQ(b.header_first, std::nullopt);
  EXPECT_FALSE(b.title_page);
  EXPECT_TRUE(b.continuous);
  // The top border is none, so the border has to come from the next side that has one, here the
  // left.
  ASSERT_TRUE(b.border);
  EXPECT_EQ(b.border->width, 12);
  EXPECT_TRUE(b.border->from_text);

  EXPECT_EQ(sections[2].border->width, 0.25f);
  EXPECT_FLOAT_EQ(sections[2].width, 595.3f) << "a NaN width keeps the inherited one";
  EXPECT_EQ(b.paragraph_count, 1u);
  // The counts are 2, 1 and 0, so the first section wins. An empty list has no such section and
  // gives none, not index 0.
  EXPECT_EQ(most_paragraphs_section(sections), 0u);
  EXPECT_EQ(most_paragraphs_section({}), std::nullopt);
}

// ---------------------------------------------------------------------------------------------
// Page fields

std::string field_body(const std::string& instruction, const std::string& result) {
  // A complex field spread over five runs: begin, instruction, separate, stored result, end. The
  // order carries the meaning, since what stands before the separate mark is the instruction and
  // what follows it is the result. Both arguments go into the XML unescaped, so they must not
  // contain markup characters.
  return R"(<w:p><w:r><w:fldChar w:fldCharType="begin"/></w:r><w:r><w:instrText>)" + instruction +
         R"(</w:instrText></w:r><w:r><w:fldChar w:fldCharType="separate"/></w:r><w:r><w:t>)" +
         result + R"(</w:t></w:r><w:r><w:fldChar w:fldCharType="end"/></w:r></w:p>)";
}

TEST(DocxFields, PageMarksOnlyForPageAndNumpages) {
  // Each mark is one private-use character, three bytes in UTF-8. It takes the place of the result
  // stored in the field, so that the number written by the authoring program does not show.
  const std::string page = "\xEE\x80\x80";  // U+E000
  const std::string count = "\xEE\x80\x81"; // U+E001
  // The first word of the instruction is compared as a whole and without regard to case; spaces
  // before it and switches after it do not matter. Instructions other than the two page fields
  // keep their stored result, here 7.
  const std::pair<std::string, std::string> cases[] = {
      {" page \\* Arabic ", page},
      {"NumPages", count},
      {"NUMPAGES \\* MERGEFORMAT", count},
      // Before the fix every instruction beginning with PAGE became the page number, so the
      // page numbers of a table of contents all showed the current page.
      {"PAGEREF _Toc1 \\h", "7"},
      {"PAGES", "7"},
      {"DATE", "7"},
  };
  for (const auto& [instruction, expected] : cases) {
    SCOPED_TRACE(instruction);
    const Document doc = render_body(field_body(instruction, "7"));
    // Fatal, as the first block is read next. The std::get below also requires that block to be a
    // paragraph and throws otherwise.
    ASSERT_EQ(flow(doc).size(), 1u);
    std::string text;
    // The runs are joined, so the check holds however the text is divided among them.
    for (const auto& run : std::get<Paragraph>(flow(doc)[0]).runs) {
      text += run.text;
    }
    EXPECT_EQ(text, expected);
  }
  // A two-digit page number in two pieces of one run gives one mark; in two runs, one each.
  const Document one_run = render_body(
      R"(<w:p><w:fldSimple w:instr="PAGE"><w:r><w:t>1</w:t><w:t>2</w:t></w:r></w:fldSimple></w:p>)");
  // A simple field keeps its instruction in an attribute and has no separate mark, so its runs are
  // result text from the start.
  EXPECT_EQ(std::get<Paragraph>(flow(one_run)[0]).runs[0].text, page);
  const Document two_runs = render_body(
      R"(<w:p><w:fldSimple w:instr="PAGE"><w:r><w:t>1</w:t></w:r><w:r><w:t>2</w:t></w:r></w:fldSimple></w:p>)");
  EXPECT_EQ(std::get<Paragraph>(flow(two_runs)[0]).runs.size(), 2u);
  // Text of a field still in its instruction part is shown as it stands.
  const Document instruction = render_body(
      R"(<w:p><w:r><w:fldChar w:fldCharType="begin"/><w:t>seen</w:t><w:instrText>PAGE</w:instrText></w:r></w:p>)");
  // The field has neither a separate mark nor an end, so it never gets a result to replace and no
  // page mark appears. The instruction text itself is not shown.
  EXPECT_EQ(std::get<Paragraph>(flow(instruction)[0]).runs[0].text, "seen");
}

// ---------------------------------------------------------------------------------------------
// The body walker

TEST(DocxWalker, ParagraphsRunsAndBreaks) {
  struct Case {
    const char* name;
    std::string body;
    // The complete expected dump: a line for each block, then an indented line for each run, with
    // a newline at the end. Comparing it whole means that a stray block or an extra property fails
    // the case too.
    std::string dump;
  };
  // size=10 and the zero spacings are what a body gets when it sets none, so changing those
  // defaults changes nearly the whole table. In the list case w:right gives 240 / 20 = 12, while
  // the left and hanging indents are dropped because the list level places the item; numId 0 makes
  // the second paragraph an ordinary one. In the direct formatting case the size is 28 / 2 = 14,
  // and w:i with the value 0 leaves no italic in the dump.
  const Case cases[] = {
      {"empty paragraph", "<w:p/>", "paragraph space_before=0 space_after=0\n  run \"\" size=10\n"},
      {"page break only", R"(<w:p><w:r><w:br w:type="page"/></w:r></w:p>)", "page_break\n"},
      {"page break after text", R"(<w:p><w:r><w:t>a</w:t><w:br w:type="page"/></w:r></w:p>)",
       "paragraph space_before=0 space_after=0\n  run \"a\" size=10\npage_break\n"},
      // LibreOffice writes a break before a paragraph as its first run; before the fix the
      // paragraph stayed on the old page and the break followed it.
      {"page break before the text",
       R"(<w:p><w:r><w:br w:type="page"/></w:r><w:r><w:t>a</w:t></w:r></w:p>)",
       "page_break\nparagraph space_before=0 space_after=0\n  run \"a\" size=10\n"},
      {"line break and tab", R"(<w:p><w:r><w:t>a</w:t><w:br/><w:tab/><w:t>b</w:t></w:r></w:p>)",
       "paragraph space_before=0 space_after=0\n  run \"a\\n\\tb\" size=10\n"},
      {"page break before",
       R"(<w:p><w:pPr><w:pageBreakBefore/></w:pPr><w:r><w:t>x</w:t></w:r></w:p>)",
       "page_break\nparagraph space_before=0 space_after=0\n  run \"x\" size=10\n"},
      {"deleted text and instructions",
       R"(<w:p><w:del><w:r><w:delText>gone</w:delText></w:r></w:del><w:r><w:instrText>X</w:instrText><w:t>k</w:t></w:r></w:p>)",
       "paragraph space_before=0 space_after=0\n  run \"k\" size=10\n"},
      {"symbol bullets",
       "<w:p><w:r><w:rPr><w:rFonts "
       "w:ascii=\"Symbol\"/></w:rPr><w:t>\xEF\x82\xB7\xEF\x80\xA0</w:t></w:r>"
       "<w:r><w:rPr><w:rFonts w:ascii=\"Wingdings\"/></w:rPr><w:t>\xEF\x80\xA0</w:t></w:r></w:p>",
       "paragraph space_before=0 space_after=0\n  run \"\xE2\x80\xA2\" font=\"Symbol\" size=10\n"},
      // Well-formed parts are taken as they stand; a part with a bad sequence goes through the
      // repairing decoder, each bad byte one U+FFFD.
      {"well-formed UTF-8", "<w:p><w:r><w:t>caf\xC3\xA9 \xE2\x82\xAC</w:t></w:r></w:p>",
       "paragraph space_before=0 space_after=0\n  run \"caf\xC3\xA9 \xE2\x82\xAC\" size=10\n"},
      {"malformed UTF-8",
       "<w:p><w:r><w:t>a\xFF"
       "b\xC3</w:t></w:r></w:p>",
       "paragraph space_before=0 space_after=0\n  run \"a\xEF\xBF\xBD"
       "b\xEF\xBF\xBD\" size=10\n"},
      {"entities",
       R"(<w:p><w:r><w:t>a&amp;b&#x41;&nbsp;</w:t><w:instrText>&amp;</w:instrText></w:r></w:p>)",
       "paragraph space_before=0 space_after=0\n  run \"a&bA\" size=10\n"},
      {"fallback skipped",
       R"(<w:p><mc:AlternateContent><mc:Choice><w:r><w:t>new</w:t></w:r></mc:Choice>)"
       R"(<mc:Fallback><w:r><w:t>old</w:t></w:r><mc:Fallback><w:r><w:t>older</w:t></w:r></mc:Fallback>)"
       R"(<w:r><w:t>old2</w:t></w:r></mc:Fallback></mc:AlternateContent></w:p>)",
       "paragraph space_before=0 space_after=0\n  run \"new\" size=10\n"},
      {"list item has no indents",
       R"(<w:p><w:pPr><w:numPr><w:ilvl w:val="2"/><w:numId w:val="4"/></w:numPr><w:ind w:left="720" w:right="240" w:hanging="360"/></w:pPr><w:r><w:t>i</w:t></w:r></w:p>)"
       R"(<w:p><w:pPr><w:numPr><w:numId w:val="0"/></w:numPr></w:pPr><w:r><w:t>j</w:t></w:r></w:p>)",
       "paragraph list=bulleted list_level=2 margin_right=12 space_before=0 space_after=0\n"
       "  run \"i\" size=10\nparagraph space_before=0 space_after=0\n  run \"j\" size=10\n"},
      {"direct formatting",
       R"(<w:p><w:pPr><w:jc w:val="both"/><w:shd w:fill="FFFF00"/></w:pPr><w:r><w:rPr><w:b/><w:i w:val="0"/><w:strike/><w:sz w:val="28"/><w:color w:val="FF0000"/><w:vertAlign w:val="subscript"/></w:rPr><w:t>f</w:t></w:r></w:p>)",
       "paragraph align=justify space_before=0 space_after=0 background=#ffff00\n"
       "  run \"f\" size=14 color=#ff0000 bold strike valign=sub\n"},
  };
  // The fallback case nests one Fallback in another: skipping must count the depth, or the inner
  // end tag would let old2 through. In the symbol case U+F0B7 becomes the bullet U+2022, and
  // U+F020 leaves nothing in the dump, so the Wingdings run that holds just that character yields
  // no run.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(flow_dump(render_body(c.body)), c.dump);
  }
}

// White text is seen only on the highlight, shading or relief that the page does not show: with
// one of them the white is dropped, so the text stays readable.
TEST(DocxWalker, WhiteOnWhatThePageLeavesOut) {
  const struct {
    const char* name;
    std::string rpr;
    const char* color; // the run's colour in the dump, "" for none
  } cases[] = {
      {"white alone", R"(<w:color w:val="FFFFFF"/>)", " color=#ffffff"},
      {"highlighted", R"(<w:color w:val="FFFFFF"/><w:highlight w:val="darkBlue"/>)", ""},
      {"highlight none", R"(<w:color w:val="FFFFFF"/><w:highlight w:val="none"/>)",
       " color=#ffffff"},
      {"shaded", R"(<w:color w:val="FFFFFF"/><w:shd w:val="clear" w:fill="1F4E79"/>)", ""},
      {"shading auto", R"(<w:color w:val="FFFFFF"/><w:shd w:val="clear" w:fill="auto"/>)",
       " color=#ffffff"},
      // Read as no shading, so the white text stayed on the white page.
      {"solid shading, fill auto",
       R"(<w:color w:val="FFFFFF"/><w:shd w:val="solid" w:color="auto" w:fill="auto"/>)", ""},
      {"embossed", R"(<w:emboss/><w:color w:val="FFFFFF"/>)", ""},
      {"engraved", R"(<w:imprint w:val="true"/><w:color w:val="FFFFFF"/>)", ""},
      {"emboss off", R"(<w:emboss w:val="0"/><w:color w:val="FFFFFF"/>)", " color=#ffffff"},
      {"other colours stay", R"(<w:color w:val="FF0000"/><w:highlight w:val="yellow"/>)",
       " color=#ff0000"},
  };
  // The colour stands before the other property in some cases and after it in others, so the
  // result must not depend on the order inside the rPr. A highlight of none, a clear shading with
  // an automatic fill and an emboss set to 0 put nothing behind the text, and the white stays.
  // Solid shading paints its pattern colour over the fill, so it counts even when both are auto.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(
        flow_dump(render_body("<w:p><w:r><w:rPr>" + c.rpr + "</w:rPr><w:t>w</w:t></w:r></w:p>")),
        std::string("paragraph space_before=0 space_after=0\n  run \"w\" size=10") + c.color +
            "\n");
  }
  // The highlight may come from a character style, the colour from the run.
  const Document styled = render_ok(docx_package(
      R"(<w:p><w:r><w:rPr><w:rStyle w:val="Marked"/><w:color w:val="FFFFFF"/></w:rPr><w:t>w</w:t></w:r></w:p>)",
      {item("word/styles.xml",
            docx_styles(R"(<w:style w:type="character" w:styleId="Marked"><w:rPr>)"
                        R"(<w:highlight w:val="black"/></w:rPr></w:style>)"))}));
  // Neither layer alone would drop the colour: the style has no white and the run has no
  // highlight. The decision has to be made on the merged properties.
  EXPECT_FALSE(std::get<Paragraph>(flow(styled)[0]).runs[0].color);
}

// Footnotes and endnotes: a mark in the text, the notes after the body under a short rule; the
// separator notes, custom marks and references without a note.
TEST(DocxWalker, FootnotesAndEndnotes) {
  // NOTE in capitals is a placeholder that notes_part turns into footnote or endnote, so one head
  // serves both parts. The two separator notes carry a w:type and must not be shown; the text cont
  // would give them away in the dump.
  const std::string notes_head =
      R"(<?xml version="1.0"?><w:NOTES xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">)"
      R"(<w:NOTE w:type="separator" w:id="-1"><w:p><w:r><w:separator/></w:r></w:p></w:NOTE>)"
      R"(<w:NOTE w:type="continuationSeparator" w:id="0"><w:p><w:r><w:t>cont</w:t></w:r></w:p></w:NOTE>)";
  const auto notes_part = [&](const std::string& kind, const std::string& notes) {
    std::string xml = notes_head + notes + "</w:NOTES>";
    // Each pass removes one placeholder, and the loop ends when none is left. That needs a kind
    // which does not itself contain NOTE in capitals, and note texts that do not either, since
    // they would be rewritten too.
    for (std::size_t at; (at = xml.find("NOTE")) != std::string::npos;)
      xml.replace(at, 4, kind);
    return xml;
  };
  // The numbers come from the order of reference, not from the ids: footnote 2 is shown as 1, and
  // endnotes count separately in roman numerals, starting at i. The reference with a custom mark
  // adds no number, so just its star appears, and id 9 has no note and leaves no mark.
  const Document doc = render_body(
      R"(<w:p><w:r><w:t>Text</w:t><w:footnoteReference w:id="2"/><w:t xml:space="preserve"> more</w:t></w:r>)"
      R"(<w:r><w:rPr><w:b/></w:rPr><w:endnoteReference w:id="1"/></w:r>)"
      R"(<w:r><w:footnoteReference w:customMarkFollows="1" w:id="3"/><w:t>*</w:t></w:r>)"
      R"(<w:r><w:footnoteReference w:id="9"/></w:r></w:p>)",
      {item(
           "word/footnotes.xml",
           notes_part(
               "footnote",
               R"(<w:footnote w:id="2"><w:p><w:r><w:footnoteRef/></w:r><w:r><w:t xml:space="preserve"> Foot</w:t></w:r></w:p>)"
               R"(<w:p><w:r><w:t>note &amp; more</w:t></w:r></w:p></w:footnote>)"
               R"(<w:footnote w:id="3"><w:p><w:r><w:t>Starred</w:t></w:r></w:p></w:footnote>)")),
       item("word/endnotes.xml",
            notes_part(
                "endnote",
                R"(<w:endnote w:id="1"><w:p><w:r><w:t>The end</w:t></w:r></w:p></w:endnote>)"))});
  // A mark splits the run around it into three and takes over the run's formatting, here bold for
  // the endnote. The notes follow in the order of their references, footnotes and endnotes mixed,
  // which puts Starred last. The two paragraphs of footnote 2 are joined into one with a space,
  // and the starred note gets no number in front.
  EXPECT_EQ(flow_dump(doc), "paragraph space_before=0 space_after=0\n"
                            "  run \"Text\" size=10\n"
                            "  run \"1\" size=10 valign=super\n"
                            "  run \" more\" size=10\n"
                            "  run \"i\" size=10 bold valign=super\n"
                            "  run \"*\" size=10\n"
                            "paragraph\n  run "
                            "\"\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500"
                            "\u2500\" size=8 color=#888888\n"
                            "paragraph\n  run \"1 Foot note & more\" size=9\n"
                            "paragraph\n  run \"i The end\" size=9\n"
                            "paragraph\n  run \"Starred\" size=9\n");
  // These notes are messages about the rendering, such as the one for a document cut short, and
  // not the footnotes, which belong to the flow.
  EXPECT_TRUE(doc.notes.empty());
}

TEST(DocxWalker, SectionEndsInParagraphsBreakPages) {
  // Three sections: the second starts continuous (no break after the first), the third on a new
  // page (a break after the paragraph that ends the second).
  const Document doc = render_body(
      R"(<w:p><w:pPr><w:sectPr/></w:pPr><w:r><w:t>one</w:t></w:r></w:p>)"
      R"(<w:p><w:pPr><w:sectPr><w:type w:val="continuous"/></w:sectPr></w:pPr><w:r><w:t>two</w:t></w:r></w:p>)"
      R"(<w:p><w:r><w:t>three</w:t></w:r></w:p><w:sectPr/>)");
  const Flow& blocks = flow(doc);
  // A section's type says how that section begins, so whether a break follows a paragraph depends
  // on the next section's properties. The result is one, two, a page break and three; the last
  // sectPr names no type and so starts a new page.
  ASSERT_EQ(blocks.size(), 4u);
  EXPECT_TRUE(std::holds_alternative<Paragraph>(blocks[1]));
  EXPECT_TRUE(std::holds_alternative<PageBreak>(blocks[2]));
  EXPECT_TRUE(std::holds_alternative<Paragraph>(blocks[3]));
}

// What one open paragraph holds until it ends, runs and parked shapes, is charged to the block
// budget as it comes: a paragraph without end cannot outgrow it.
TEST(DocxWalker, OpenParagraphsAreCharged) {
  const struct {
    const char* name;
    // The XML repeated inside the paragraph. The runs alternate between bold and plain, so no two
    // neighbours share their formatting and each item adds two runs. The shape is an anchored one
    // without wrapping, 12700 units or one point wide and high.
    std::string item;
  } cases[] = {
      {"runs", "<w:r><w:rPr><w:b/></w:rPr><w:t>a</w:t></w:r><w:r><w:t>b</w:t></w:r>"},
      {"shapes",
       R"(<w:r><w:drawing><wp:anchor><wp:positionH relativeFrom="page"><wp:posOffset>0</wp:posOffset>)"
       R"(</wp:positionH><wp:positionV relativeFrom="page"><wp:posOffset>0</wp:posOffset></wp:positionV>)"
       R"(<wp:wrapNone/><a:graphic><a:graphicData><wps:wsp><wps:spPr><a:xfrm><a:ext cx="12700" cy="12700"/>)"
       R"(</a:xfrm><a:solidFill><a:srgbClr val="FF0000"/></a:solidFill></wps:spPr></wps:wsp></a:graphicData>)"
       R"(</a:graphic></wp:anchor></w:drawing></w:r>)"},
  };
  const DocxStyles styles;
  const NumberingTable numbering = empty_numbering_table();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A paragraph that never ends: what it holds at the end of the part is what it parked.
    std::string body = "<w:document><w:body><w:p>";
    // The count has to stay above kDocxBlockBudget, or nothing is cut and the check of truncated
    // below fails.
    for (int i = 0; i < 60000; ++i) {
      body += c.item;
    }
    // The walker is driven directly because a rendered Document shows finished paragraphs, while
    // this check needs the state of one that is still open.
    DocxWalker walker = new_docx_walker(nullptr, RenderOptions{}, styles, DocxThemeFonts{},
                                        numbering, formats::RelationshipMap());
    walk_docx_part(walker, body);
    // The end of the part does not close the paragraph, so it must still be on the stack. The
    // check is fatal because back() on an empty vector is undefined.
    ASSERT_EQ(walker.paragraphs.size(), 1u);
    const DocxParagraphState& open = walker.paragraphs.back();
    // Runs and the shapes parked before or after the paragraph count against one common budget, so
    // the sum is compared and not each list by itself.
    EXPECT_LE(open.runs.size() + open.blocks_before.size() + open.blocks_after.size(),
              kDocxBlockBudget);
    EXPECT_TRUE(walker.truncated);
    // Ended, the paragraph's runs stay within the budget, with the note.
    const Document doc = render_body(body.substr(body.find("<w:p>")) + "</w:p>");
    // Counts what came out in the same way for both cases: a paragraph by its runs, another block,
    // such as a placed shape, as one.
    std::uint64_t held = 0;
    for (const Block& block : flow(doc)) {
      const auto* paragraph = std::get_if<Paragraph>(&block);
      held += paragraph ? paragraph->runs.size() : 1;
    }
    EXPECT_LE(held, kDocxBlockBudget);
    // The message must appear once, however many items were left out.
    ASSERT_EQ(doc.notes.size(), 1u);
    EXPECT_EQ(doc.notes[0], kDocxLongDocumentNote);
  }
}

TEST(DocxWalker, BlockBudget) {
  std::string body;
  // An empty paragraph yields one block, so the count must exceed kDocxBlockBudget for the limit
  // to be reached.
  for (int i = 0; i < 60000; ++i) {
    body += "<w:p/>";
  }
  const Document doc = render_body(body);
  // Equality, not just an upper bound: the budget is to be used up to its last block, and the
  // message about the cut is kept in the notes and takes no block from it.
  EXPECT_EQ(flow(doc).size(), kDocxBlockBudget);
  ASSERT_EQ(doc.notes.size(), 1u);
  // The words are spelled out here, unlike in the test above, so a change to the constant's text
  // that readers would see fails this check.
  EXPECT_EQ(doc.notes[0], "This document is long, so only the first part is shown.");
}

} // namespace
} // namespace vemra::render
