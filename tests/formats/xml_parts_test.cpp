/*
 * Checks the helpers that pull single facts out of the XML parts of office packages: attributes,
 * titles, relationships, part paths, theme colours and fonts, and picture types. Attribute helpers
 * need a parsed tag, so FirstTag runs the reader up to the first one; the other helpers take a
 * whole document or a name as text. The tables mostly pin what happens on odd input: which of two
 * duplicates wins, and when a result is absent rather than empty. The last test repeats some of it
 * on real packages, where one part's relationships lead to another part.
 */
#include "formats/xml_parts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/fixture.h"
#include "formats/zip.h"

namespace {

using namespace vemra::formats;

// The first start or empty-element tag of a document, for the attribute helpers.
struct FirstTag {
  // The reader is built on the doc member, not on the parameter, which has been moved from. That
  // relies on doc being declared before reader, because members are initialised in that order. A
  // document without a tag leaves tag as it was constructed.
  explicit FirstTag(std::string d) : doc(std::move(d)), reader(doc) {
    while (true) {
      const XmlEvent& e = reader.next();
      if (e.kind == XmlEventKind::Start || e.kind == XmlEventKind::Empty) {
        tag = e.tag;
        return;
      }
      if (e.kind == XmlEventKind::EndOfDocument || e.kind == XmlEventKind::Error)
        return;
    }
  }
  std::string doc;
  XmlReader reader;
  XmlTag tag;
};

TEST(XmlParts, AttributesByLocalName) {
  struct Case {
    const char* name;
    std::string tag;
    std::string local;
    std::optional<std::string> want;
  };
  // The first attribute with the local name wins, whatever its prefix. One without a value is
  // passed over, but one whose reference cannot be resolved ends the search, so w:v="ok" after
  // &nbsp; is not used. A line feed in a value becomes a space, as XML's attribute normalisation
  // asks.
  for (const Case& c : {
           Case{"prefixed", "<w:b w:val=\"0\"/>", "val", "0"},
           Case{"unprefixed", "<b val=\"on\"/>", "val", "on"},
           Case{"first of two", "<b w:val=\"1\" val=\"2\"/>", "val", "1"},
           Case{"element's own name", "<val x=\"1\"/>", "val", std::nullopt},
           Case{"line feed", "<a v=\"x\ny\"/>", "v", "x y"},
           Case{"entity", "<a v=\"a&amp;b\"/>", "v", "a&b"},
           Case{"unknown entity stops the search", "<a v=\"&nbsp;\" w:v=\"ok\"/>", "v",
                std::nullopt},
           Case{"malformed skipped", "<a v w:v=\"ok\"/>", "v", "ok"},
           Case{"case matters", "<a Val=\"1\"/>", "val", std::nullopt},
       }) {
    FirstTag t(c.tag);
    EXPECT_EQ(xml_attr(t.tag, c.local), c.want) << c.name;
  }
}

TEST(XmlParts, ToggleValues) {
  struct Case {
    std::string tag;
    bool want;
  };
  // The element alone means on. The words that turn it off are matched exactly, so FALSE and 00
  // count as on.
  for (const Case& c : {Case{"<b/>", true}, Case{"<b val=\"false\"/>", false},
                        Case{"<b w:val=\"0\"/>", false}, Case{"<b val=\"off\"/>", false},
                        Case{"<b val=\"none\"/>", false}, Case{"<b val=\"FALSE\"/>", true},
                        Case{"<b val=\"00\"/>", true}, Case{"<b val=\"on\"/>", true}}) {
    FirstTag t(c.tag);
    EXPECT_EQ(xml_val_bool(t.tag), c.want) << c.tag;
  }
}

TEST(XmlParts, PrefixedId) {
  struct Case {
    std::string tag;
    std::optional<std::string> want;
  };
  // The plain id="256" of a slide must not be taken for the relationship id, so only the prefixed
  // attribute answers, even when it comes second.
  for (const Case& c :
       {Case{"<p:sldId id=\"256\" r:id=\"rId2\"/>", "rId2"},
        Case{"<p:sldId id=\"256\"/>", std::nullopt}, Case{"<x r:id=\"a&amp;b\"/>", "a&b"},
        Case{"<x r:id=\"&bad;\"/>", std::nullopt}}) {
    FirstTag t(c.tag);
    EXPECT_EQ(collect_xml_attrs(t.tag), c.want) << c.tag;
  }
}

TEST(XmlParts, CoreTitle) {
  struct Case {
    const char* name;
    std::string xml;
    std::optional<std::string> want;
  };
  const std::string head = "<cp:coreProperties xmlns:dc=\"d\" xmlns:cp=\"c\">";
  // A title is given only once its end tag is reached: <dc:title></dc:title> gives an empty
  // string, while <dc:title/> and a mismatched end tag give nothing. Text of nested elements
  // counts, so a<b>c</b>d is acd. A reference that cannot be resolved is dropped and the text
  // around it kept.
  for (const Case& c : {
           Case{"reference", head + "<dc:title>A &amp; B</dc:title></cp:coreProperties>", "A & B"},
           Case{"empty-element tag", head + "<dc:title/></cp:coreProperties>", std::nullopt},
           Case{"start then end", head + "<dc:title></dc:title></cp:coreProperties>", ""},
           Case{"CDATA adds nothing",
                head + "<dc:title><![CDATA[x]]></dc:title></cp:coreProperties>", ""},
           Case{"untrimmed", head + "<dc:title>  x  </dc:title></cp:coreProperties>", "  x  "},
           Case{"nested other element",
                head + "<dc:title>a<b>c</b>d</dc:title></cp:coreProperties>", "acd"},
           Case{"unresolvable reference",
                head + "<dc:title>a&nbsp;b</dc:title></cp:coreProperties>", "ab"},
           Case{"first of two",
                head + "<dc:title>one</dc:title><dc:title>two</dc:title></cp:coreProperties>",
                "one"},
           Case{"parse error before the end", head + "<dc:title>x</dc:titel>", std::nullopt},
           Case{"no title", head + "</cp:coreProperties>", std::nullopt},
       }) {
    EXPECT_EQ(read_core_title(c.xml, "title"), c.want) << c.name;
  }
}

TEST(XmlParts, HexColours) {
  // 1f is 31, 4E is 78 and 7A is 122, in either case of letters.
  EXPECT_EQ(parse_hex_rgb("1f4E7A"), (Rgb{31, 78, 122}));
  // "#1F4E7" and the text ending in \xC3 are six bytes long, so checking the length alone would
  // let them through.
  for (const char* bad : {"1F4E7", "1F4E7AA", "#1F4E7", "auto", "", "1F4G7A", "1F4E7\xC3"}) {
    EXPECT_EQ(parse_hex_rgb(bad), std::nullopt) << bad;
  }
}

TEST(XmlParts, Relationships) {
  const std::string rels =
      "<?xml version=\"1.0\"?><Relationships xmlns=\"r\">"
      "<Relationship Id=\"rId1\" Type=\"t\" Target=\"media/a.png\"/>"
      "<Relationship Id=\"rId1\" Type=\"t\" Target=\"media/b.png\"/>"
      "<Relationship Id=\"rId2\" Type=\"t\"/>"
      "<Relationship Id=\"rId3\" Target=\"http://x/?a&amp;b\" TargetMode=\"external\"/>"
      "<Relationship Id=\"rId4\" Target=\"x.xml\" TargetMode=\"Internal\"></Relationship>"
      "</Relationships>";
  // For a repeated Id the last entry wins, so rId1 is b.png. rId2 has no Target and is left out.
  // TargetMode is compared without regard to case, and a missing one means internal.
  const RelationshipMap want = {{"rId1", {"media/b.png", false}},
                                {"rId3", {"http://x/?a&b", true}},
                                {"rId4", {"x.xml", false}}};
  EXPECT_EQ(parse_rels(rels), want);
  // A parse error ends the reading but keeps the relationships found before it.
  EXPECT_EQ(parse_rels("<Relationships><Relationship Id=\"a\" Target=\"t\"/><broken"),
            (RelationshipMap{{"a", {"t", false}}}));
  EXPECT_TRUE(parse_rels("not xml <").empty());
}

TEST(XmlParts, PartPaths) {
  struct Case {
    const char* base;
    const char* target;
    const char* want;
  };
  // A leading slash starts from the package root and ignores the base. Each .. removes one folder,
  // so ppt/slides with ../media becomes ppt/media, and at the root it removes nothing. Empty
  // segments vanish, and %20 is not decoded.
  for (const Case& c :
       {Case{"word", "media/image1.png", "word/media/image1.png"},
        Case{"ppt/slides", "../media/image2.emf", "ppt/media/image2.emf"},
        Case{"word", "/xl/worksheets/sheet1.xml", "xl/worksheets/sheet1.xml"},
        Case{"word", "../../x.xml", "x.xml"}, Case{"word", "./media/a.png", "word/media/a.png"},
        Case{"", "a//b", "a/b"}, Case{"word", "%20a.png", "word/%20a.png"}}) {
    EXPECT_EQ(resolve_part_path(c.base, c.target), c.want) << c.base << " + " << c.target;
  }
}

TEST(XmlParts, ThemeColoursAndFonts) {
  // A system colour takes lastClr, as its val is only a name such as windowText. An srgbClr
  // without val takes lastClr too, as lt2 shows. Scheme and preset colours, bad hex digits and the
  // accent4 outside clrScheme give no entry.
  const std::string theme =
      "<a:theme xmlns:a=\"a\"><a:themeElements><a:clrScheme name=\"Office\">"
      "<a:dk1><a:sysClr val=\"windowText\" lastClr=\"000000\"/></a:dk1>"
      "<a:lt1><a:sysClr val=\"window\" lastClr=\"FFFFFF\"/></a:lt1>"
      "<a:dk2><a:srgbClr val=\"1F497D\"/></a:dk2>"
      "<a:lt2><a:srgbClr lastClr=\"EEECE1\"/></a:lt2>"
      "<a:accent1><a:schemeClr val=\"accent2\"/></a:accent1>"
      "<a:accent2><a:prstClr val=\"red\"/></a:accent2>"
      "<a:accent3><a:srgbClr val=\"zzzzzz\"/></a:accent3>"
      "</a:clrScheme><a:accent4><a:srgbClr val=\"123456\"/></a:accent4>"
      "<a:fontScheme><a:majorFont><a:latin typeface=\"\"/><a:latin typeface=\"Calibri Light\"/>"
      "<a:latin typeface=\"Later\"/></a:majorFont>"
      "<a:minorFont><a:ea typeface=\"x\"/><a:latin "
      "typeface=\"Calibri\"/></a:minorFont></a:fontScheme>"
      "</a:themeElements></a:theme>";
  const ThemeColors want = {{"dk1", {0, 0, 0}},
                            {"lt1", {255, 255, 255}},
                            {"dk2", {0x1F, 0x49, 0x7D}},
                            {"lt2", {0xEE, 0xEC, 0xE1}}};
  EXPECT_EQ(read_theme_colors(theme), want);
  // The first latin with a typeface that is not empty is taken, so "" is passed over and "Later"
  // comes too late; an ea font does not count.
  const ThemeFonts fonts = read_theme_fonts(theme);
  EXPECT_EQ(fonts.major, "Calibri Light");
  EXPECT_EQ(fonts.minor, "Calibri");
  EXPECT_EQ(read_theme_fonts("<x/>").major, std::nullopt);
}

TEST(XmlParts, PictureKindsByName) {
  struct Case {
    const char* name;
    std::optional<std::string_view> mime;
    bool emf;
  };
  // The extension is whatever follows the last dot, or the whole name if there is none, so plain
  // "png" counts. EMF has no MIME type here and is told by is_emf_name; BMP and WMF get neither.
  for (const Case& c :
       {Case{"media/IMAGE1.JPG", "image/jpeg", false}, Case{"a.jpeg", "image/jpeg", false},
        Case{"media/image1.bmp", std::nullopt, false}, Case{"png", "image/png", false},
        Case{"x.Gif", "image/gif", false}, Case{"media/image3.EMF", std::nullopt, true},
        Case{"media/image4.wmf", std::nullopt, false}, Case{"emf", std::nullopt, true}}) {
    EXPECT_EQ(image_mime_for_name(c.name), c.mime) << c.name;
    EXPECT_EQ(is_emf_name(c.name), c.emf) << c.name;
  }
}

TEST(XmlParts, TitlesAndRelationshipsOfPackagesMadeByLibreOffice) {
  const auto docx_bytes = vemra::testing::read_fixture("formats/report.docx");
  auto docx = ZipArchive::open_memory(docx_bytes);
  ASSERT_TRUE(docx);
  auto text = [](const std::vector<std::uint8_t>& v) { return std::string(v.begin(), v.end()); };
  const std::string core = text(*docx->read(*docx->find("docProps/core.xml"), kNoLimit));
  EXPECT_EQ(read_core_title(core, "title"), "Quarterly Report");
  const RelationshipMap rels =
      parse_rels(text(*docx->read(*docx->find("word/_rels/document.xml.rels"), kNoLimit)));
  ASSERT_FALSE(rels.empty());
  // Ids are up to the program that wrote the package, so the styles part is looked for by its
  // resolved target.
  bool styles = false;
  for (const auto& [id, r] : rels)
    styles = styles || resolve_part_path("word", r.target) == "word/styles.xml";
  EXPECT_TRUE(styles);

  const auto odt_bytes = vemra::testing::read_fixture("formats/report.odt");
  auto odt = ZipArchive::open_memory(odt_bytes);
  ASSERT_TRUE(odt);
  // An ODT keeps its title in meta.xml under another root element, and the same reader finds it by
  // its local name.
  EXPECT_EQ(read_core_title(text(*odt->read(*odt->find("meta.xml"), kNoLimit)), "title"),
            "Quarterly Report");
}

} // namespace
