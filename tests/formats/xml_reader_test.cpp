#include "formats/xml_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/fixture.h"
#include "formats/xml_events.h"
#include "formats/zip.h"

namespace {

using namespace vemra::formats;
using vemra::testing::all_events;
using vemra::testing::TrickleSource;

std::string events(std::string_view doc, XmlOptions options = {}) {
  XmlReader reader(doc, options);
  return all_events(reader);
}

std::string streamed(std::string_view doc, std::size_t step, XmlOptions options = {}) {
  TrickleSource source(doc, step);
  options.chunk_bytes = 16;
  XmlReader reader(source, options);
  return all_events(reader);
}

struct Case {
  const char* name;
  std::string doc;
  std::string want;
};

const std::vector<Case>& well_formed() {
  static const std::vector<Case> cases = {
      {"declaration, element, text", "<?xml version=\"1.0\"?>\n<a>hi</a>",
       "T\"\n\" S(a) T\"hi\" E(a) $"},
      {"byte-order mark", "\xEF\xBB\xBF<a/>", "M(a) $"},
      {"attributes raw", "<w:p w:val='x&amp;y' b=\"1\n2\"/>",
       "M(w:p w:val=\"x&amp;y\" b=\"1\n2\") $"},
      {"references apart", "<t>A &amp; B&#x41;</t>", "S(t) T\"A \" R(amp) T\" B\" R(#x41) E(t) $"},
      {"CDATA", "<t><![CDATA[a<b]]c]]></t>", "S(t) C\"a<b]]c\" E(t) $"},
      {"empty CDATA", "<t><![CDATA[]]></t>", "S(t) C\"\" E(t) $"},
      {"comments and instructions skipped", "<a><!-- x -- y --><?pi z?>b</a>",
       "S(a) T\"b\" E(a) $"},
      {"line ends unchanged", "<a>1\r\n2\r3</a>", "S(a) T\"1\r\n2\r3\" E(a) $"},
      {"malformed attributes kept", "<a b c = d e=\"1\">", "S(a b! c! e=\"1\") !"},
      {"quoted greater-than", "<a b=\">\"/>", "M(a b=\">\") $"},
      {"space before the end", "<a ></a >", "S(a) E(a) $"},
      {"nested", "<a><b><c/></b></a>", "S(a) S(b) M(c) E(b) E(a) $"},
      {"text after the root", "<a/>tail", "M(a) T\"tail\" $"},
      {"empty document", "", "$"},
      // The internal subset is skipped unread: its entities are never defined, so a reference to
      // one reaches the caller as a name and nothing can be expanded.
      {"entity bomb",
       "<!DOCTYPE lolz [<!ENTITY lol \"lol\"><!ENTITY lol2 \"&lol;&lol;\">]><r>&lol2;</r>",
       "S(r) R(lol2) E(r) $"},
      {"external entity", "<!DOCTYPE r [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><r>&x;</r>",
       "S(r) R(x) E(r) $"},
      {"quoted brackets in doctype", "<!DOCTYPE r [<!ENTITY x \"]>\">]><r/>", "M(r) $"},
  };
  return cases;
}

TEST(XmlReader, EventsOfWellFormedAndTolerated) {
  for (const Case& c : well_formed())
    EXPECT_EQ(events(c.doc), c.want) << c.name;
}

TEST(XmlReader, StreamingGivesTheSameEventsAtAnyChunking) {
  for (const Case& c : well_formed()) {
    for (std::size_t step : {1u, 2u, 7u})
      EXPECT_EQ(streamed(c.doc, step), c.want) << c.name << " step " << step;
  }
}

TEST(XmlReader, MalformedInputEndsWithAnError) {
  const std::vector<Case> cases = {
      {"mismatched end", "<a><b></a>", "S(a) S(b) !"},
      {"end without start", "</a>", "!"},
      {"unclosed at the end", "<a><b/>", "S(a) M(b) !"},
      {"cut inside a tag", "<a b=\"1", "!"},
      {"cut inside a comment", "<a><!-- x", "S(a) !"},
      {"cut inside CDATA", "<a><![CDATA[x", "S(a) !"},
      {"ampersand alone", "<a>fish & chips</a>", "S(a) T\"fish \" !"},
      {"reference without semicolon", "<a>&amp</a>", "S(a) !"},
      {"empty reference", "<a>&;</a>", "S(a) !"},
      {"tag without name", "<a>< b/></a>", "S(a) !"},
      {"less-than inside a tag", "<a <b>", "!"},
      {"slash inside a tag", "<a / >", "!"},
      {"unknown declaration", "<!ELEMENT a ANY>", "!"},
      {"UTF-16", "\xFF\xFE<\0a\0/\0>\0", "!"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(events(c.doc), c.want) << c.name;
    EXPECT_EQ(streamed(c.doc, 1), c.want) << c.name;
  }
  XmlReader reader(std::string_view("<a></b>"));
  reader.next();
  EXPECT_EQ(reader.next().kind, XmlEventKind::Error);
  EXPECT_EQ(reader.next().kind, XmlEventKind::Error); // stays there
  ASSERT_TRUE(reader.error());
  EXPECT_EQ(reader.error()->message, "an end tag does not match its start tag");
  EXPECT_EQ(reader.error()->offset, 3u);
}

TEST(XmlReader, CapsDepthAndTokenSizes) {
  XmlOptions options;
  options.max_depth = 3;
  EXPECT_EQ(events("<a><b><c></c></b></a>", options), "S(a) S(b) S(c) E(c) E(b) E(a) $");
  EXPECT_EQ(events("<a><b><c><d/></c></b></a>", options), "S(a) S(b) S(c) M(d) E(c) E(b) E(a) $");
  EXPECT_EQ(events("<a><b><c><d>", options), "S(a) S(b) S(c) !");
  std::string deep;
  for (int i = 0; i < 100000; ++i)
    deep += "<x>";
  EXPECT_EQ(events(deep).substr(events(deep).size() - 1), "!");

  XmlOptions small;
  small.max_tag_bytes = 64;
  const std::string long_tag = "<a v=\"" + std::string(100, 'x') + "\"/>";
  EXPECT_EQ(streamed(long_tag, 3, small), "!");
  EXPECT_EQ(streamed("<r>" + std::string(200, 'y') + "</r>", 3, small).substr(0, 5), "S(r) ");
}

TEST(XmlReader, SplitsLongTextOnCharacterBoundaries) {
  XmlOptions options;
  options.max_text_bytes = 4;
  // "é" is two bytes: a piece never ends between them.
  const std::string doc = "<a>abc\xC3\xA9"
                          "defgh</a>";
  const std::string want = "S(a) T\"abc\" T\"\xC3\xA9"
                           "de\" T\"fgh\" E(a) $";
  EXPECT_EQ(events(doc, options), want);
  EXPECT_EQ(streamed(doc, 1, options), want);
  EXPECT_EQ(events("<a><![CDATA[123456789]]></a>", options),
            "S(a) C\"1234\" C\"5678\" C\"9\" E(a) $");
  EXPECT_EQ(streamed("<a><![CDATA[1234]]]]></a>", 1, options), "S(a) C\"1234\" C\"]]\" E(a) $");
}

TEST(XmlReader, SkipsSubtrees) {
  XmlReader reader(std::string_view("<r><skip a='1'><x><y/></x>text</skip><keep/></r>"));
  EXPECT_EQ(reader.next().kind, XmlEventKind::Start);
  EXPECT_EQ(reader.next().tag.name, "skip");
  EXPECT_TRUE(reader.skip_subtree());
  EXPECT_EQ(reader.depth(), 1u);
  const auto& keep = reader.next();
  EXPECT_EQ(keep.kind, XmlEventKind::Empty);
  EXPECT_EQ(keep.tag.name, "keep");
  XmlReader cut(std::string_view("<r><s><t>"));
  cut.next();
  cut.next();
  EXPECT_FALSE(cut.skip_subtree());
}

TEST(XmlReader, ResolvesReferences) {
  struct Ref {
    const char* name;
    std::optional<char32_t> want;
  };
  for (const Ref& r :
       {Ref{"lt", U'<'}, Ref{"gt", U'>'}, Ref{"amp", U'&'}, Ref{"quot", U'"'}, Ref{"apos", U'\''},
        Ref{"#65", U'A'}, Ref{"#x41", U'A'}, Ref{"#x1F600", U'\U0001F600'},
        Ref{"nbsp", std::nullopt}, Ref{"#X41", std::nullopt}, Ref{"#", std::nullopt},
        Ref{"#x", std::nullopt}, Ref{"#xD800", std::nullopt}, Ref{"#0", std::nullopt},
        Ref{"#x110000", std::nullopt}, Ref{"#99999999999999999999", std::nullopt},
        Ref{"#12a", std::nullopt}, Ref{"AMP", std::nullopt}}) {
    EXPECT_EQ(resolve_xml_entity(r.name), r.want) << r.name;
  }
}

TEST(XmlReader, NormalizesAttributeValues) {
  struct Value {
    const char* name;
    std::string raw;
    std::optional<std::string> want;
  };
  for (const Value& v :
       {Value{"plain", "abc", "abc"}, Value{"line feed", "a\nb", "a b"},
        Value{"tab and CR LF", "a\tb\r\nc\rd", "a b c d"}, Value{"runs kept", "a  \n\nb", "a    b"},
        Value{"references", "a&amp;b &#x263A;&lt;", "a&b \u263A<"},
        Value{"unknown entity", "a&nbsp;b", std::nullopt},
        Value{"no semicolon", "a&amp b", std::nullopt}}) {
    EXPECT_EQ(normalize_attribute_value(v.raw), v.want) << v.name;
  }
}

TEST(XmlReader, ReadsEveryXmlPartOfPackagesMadeByLibreOffice) {
  for (const char* name : {"formats/report.docx", "formats/report.odt"}) {
    const auto bytes = vemra::testing::read_fixture(name);
    auto archive = ZipArchive::open_memory(bytes);
    ASSERT_TRUE(archive) << name;
    std::size_t parts = 0;
    for (const ZipEntry& e : archive->entries()) {
      if (!e.name.ends_with(".xml") && !e.name.ends_with(".rels"))
        continue;
      auto stream = archive->open_stream(e, kNoLimit);
      ASSERT_TRUE(stream) << e.name;
      XmlReader reader(*stream);
      std::size_t starts = 0;
      while (true) {
        const auto& ev = reader.next();
        if (ev.kind == XmlEventKind::Start || ev.kind == XmlEventKind::Empty)
          ++starts;
        if (ev.kind == XmlEventKind::EndOfDocument || ev.kind == XmlEventKind::Error) {
          EXPECT_EQ(ev.kind, XmlEventKind::EndOfDocument) << name << " " << e.name;
          break;
        }
      }
      EXPECT_GT(starts, 0u) << e.name;
      ++parts;
    }
    EXPECT_GE(parts, 3u) << name;
  }
}

} // namespace
