/*
 * Feeds small XML documents to XmlReader and compares the events that come out with compact
 * expected strings. A document goes in either whole from memory or through a source that trickles
 * it in small steps, and the two ways must agree, since where a buffer happens to end must not
 * change an event. The shortcut that takes an outer and inner element at once is checked in the
 * same manner, by writing it out as ordinary events and comparing with a plain reader. Direct
 * calls cover what the strings can't show: depth, error offset, skipping, references and attribute
 * values. The last test runs whole office packages through the ZIP stream into the reader.
 */
#include "formats/xml_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "formats/fixture.h"
#include "formats/xml_events.h"
#include "formats/zip.h"

namespace {

using namespace vemra::formats;
using vemra::testing::all_events;
using vemra::testing::TrickleSource;

// Reads straight from memory, so no token is split by a refill. This is the baseline for the
// streamed form below.
std::string events(std::string_view doc, XmlOptions options = {}) {
  XmlReader reader(doc, options);
  return all_events(reader);
}

// Forces tokens to straddle refills: chunk_bytes is overridden to 16, whatever the caller passed,
// and the source hands over its bytes in steps of `step`. The source is declared before the reader
// that refers to it, so it is destroyed after it.
std::string streamed(std::string_view doc, std::size_t step, XmlOptions options = {}) {
  TrickleSource source(doc, step);
  options.chunk_bytes = 16;
  XmlReader reader(source, options);
  return all_events(reader);
}

// One document and its events, joined by spaces: S is a start tag with its attributes, E an end
// tag, M an empty element, T text, C CDATA and R an unresolved reference. A "!" after an attribute
// name marks a malformed attribute; standing alone it is the error that ends the run, and "$" is a
// proper end of the document.
struct Case {
  const char* name;
  std::string doc;
  std::string want;
};

const std::vector<Case>& well_formed() {
  // Built once and shared by the memory and streaming tests, so a case added here is checked both
  // ways.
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
    // A step of 1 stops within every longer token; 2 and 7 shift where the stops fall, and 7 does
    // not divide the 16-byte chunk.
    for (std::size_t step : {1u, 2u, 7u})
      EXPECT_EQ(streamed(c.doc, step), c.want) << c.name << " step " << step;
  }
}

// The events of a reader that tries the pair <outer><inner>text</inner></outer> before each
// event, a pair taken written out as the events it stands for. The inner start tag's attributes
// are not reported, so they are left out of every inner start tag.
std::string events_with_pairs(XmlReader& reader, std::string_view outer, std::string_view inner,
                              bool take_pairs = true) {
  std::string out;
  const auto add = [&](const std::string& piece) {
    if (!out.empty())
      out += ' ';
    out += piece;
  };
  XmlTag tag;
  while (true) {
    // With take_pairs false the pair call is never made, so the same function also yields the
    // plain reading to compare with. When the pair call returns nothing, the loop falls through to
    // next(), which must then report the same position as if the pair had never been tried.
    if (auto text = take_pairs ? reader.next_text_pair(outer, inner, tag) : std::nullopt) {
      XmlEvent start;
      start.kind = XmlEventKind::Start;
      start.tag = tag;
      add(vemra::testing::describe(start));
      add("S(" + std::string(inner) + ")");
      // Plain reading gives no text event for `<v></v>`, so an empty pair must not print T""
      // either.
      if (!text->empty())
        add("T\"" + std::string(*text) + "\"");
      add("E(" + std::string(inner) + ") E(" + std::string(outer) + ")");
      continue;
    }
    const XmlEvent& e = reader.next();
    // Plain reading does see the inner tag's attributes. They are dropped here too, or `<v a="1">`
    // would print differently in the two readings.
    if (e.kind == XmlEventKind::Start && e.tag.name == inner)
      add("S(" + std::string(inner) + ")");
    else
      add(vemra::testing::describe(e));
    // Both kinds are final, so the loop ends on malformed documents as well as on complete ones.
    if (e.kind == XmlEventKind::EndOfDocument || e.kind == XmlEventKind::Error)
      return out;
  }
}

TEST(XmlReader, ATextPairTakenAtOnceStandsForItsEvents) {
  struct PairCase {
    const char* name;
    std::string doc;
    const char* outer;
    const char* inner;
  };
  // A cell takes 28 bytes at i = 0 and 33 at i = 199, more than a 16-byte chunk, and the changing
  // width moves the chunk ends through different parts of the pair.
  std::string many = "<r>";
  for (int i = 0; i < 200; ++i)
    many += "<c r=\"A" + std::to_string(i) + "\" t=\"s\"><v>" + std::to_string(i * 7) + "</v></c>";
  many += "</r>";
  const PairCase cases[] = {
      {"cells, plain and with attributes",
       "<r><c r=\"A1\" t=\"s\"><v>12</v></c><c><v></v></c><c s='2'><v a=\"1\">x y</v ></c ></r>",
       "c", "v"},
      {"prefixed names", "<x:r><x:c><x:v>1</x:v></x:c><c><v>2</v></c></x:r>", "x:c", "x:v"},
      {"what is not a plain pair",
       "<r><c><v>a&amp;b</v></c><c> <v>1</v></c><c><v>1</v> </c><c><!--x--><v>1</v></c>"
       "<c><v/></c><c/><c><v><![CDATA[1]]></v></c><c><vv>1</vv></c><cc><v>1</v></cc>"
       "<c><v>1</v><v>2</v></c></r>",
       "c", "v"},
      {"mismatched ends", "<r><c><v>1</c></v></r>", "c", "v"},
      {"an end of another name", "<r><c><v>1</v></cx></r>", "c", "v"},
      {"cut before the outer end", "<r><c><v>1</v>", "c", "v"},
      {"many pairs across chunk ends", many, "c", "v"},
      {"string table entries", "<sst><si><t xml:space=\"preserve\"> a </t></si><si><t/></si></sst>",
       "si", "t"},
  };
  // The root is at depth 1, the outer element at 2 and the inner one at 3, so a limit of 2 makes
  // plain reading fail at the inner start tag. The pair call must not slip past that limit by
  // taking both levels at once.
  XmlOptions shallow;
  shallow.max_depth = 2;
  // The longest texts here just reach this cap: from i = 143 the cell holds 1001 or more, four
  // digits, which still fits in one text event.
  XmlOptions short_text;
  short_text.max_text_bytes = 4;
  for (const auto& c : cases) {
    for (const XmlOptions& options : {XmlOptions{}, shallow, short_text}) {
      // Step 0 stands for reading from memory; the others go through a source.
      for (std::size_t step : {0u, 1u, 3u, 7u}) {
        SCOPED_TRACE(std::string(c.name) + " step " + std::to_string(step) + " depth " +
                     std::to_string(options.max_depth));
        const auto reader_of = [&](TrickleSource& source) {
          XmlOptions chunked = options;
          chunked.chunk_bytes = 16;
          return std::make_unique<XmlReader>(source, chunked);
        };
        // Each reader needs a source of its own, because reading uses it up. Both sources are
        // built even for step 0, where they go unused, so the step is raised to at least 1.
        TrickleSource plain_source(c.doc, std::max<std::size_t>(step, 1));
        TrickleSource pair_source(c.doc, std::max<std::size_t>(step, 1));
        auto plain =
            step == 0 ? std::make_unique<XmlReader>(c.doc, options) : reader_of(plain_source);
        auto paired =
            step == 0 ? std::make_unique<XmlReader>(c.doc, options) : reader_of(pair_source);
        // The expected string is computed rather than written out, so pairs that are refused, cut
        // or mismatched need only match plain reading, errors included.
        EXPECT_EQ(events_with_pairs(*paired, c.outer, c.inner),
                  events_with_pairs(*plain, c.outer, c.inner, false));
      }
    }
  }
  // A pair is taken at all: the first cells of the first case come whole.
  XmlReader reader(std::string_view("<r><c r=\"A1\"><v>12</v></c></r>"));
  // The comparison above would also hold if no pair were ever taken, hence this direct check. The
  // root's start tag has to be consumed first, so that the reader stands before `<c`.
  reader.next();
  XmlTag tag;
  const auto text = reader.next_text_pair("c", "v", tag);
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, "12");
  ASSERT_EQ(tag.attributes.size(), 1u);
  EXPECT_EQ(tag.attributes[0].raw_value, "A1");
  // The pair call has consumed everything through `</c>`, so the root's end tag comes next.
  EXPECT_EQ(reader.next().kind, XmlEventKind::End);
  EXPECT_EQ(reader.next().kind, XmlEventKind::EndOfDocument);
}

// Events before the fault are still delivered, then the error closes the list. Some of these
// documents are wrong in themselves and others are merely cut short; both must end in "!" and not
// in "$".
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
    // One byte at a time, the reader must tell input that has not arrived yet from input that has
    // ended.
    EXPECT_EQ(streamed(c.doc, 1), c.want) << c.name;
  }
  XmlReader reader(std::string_view("<a></b>"));
  reader.next();
  EXPECT_EQ(reader.next().kind, XmlEventKind::Error);
  EXPECT_EQ(reader.next().kind, XmlEventKind::Error); // stays there
  ASSERT_TRUE(reader.error());
  EXPECT_EQ(reader.error()->message, "an end tag does not match its start tag");
  // The offset points at the `<` of the offending end tag: `<a>` fills bytes 0 to 2, so `</b>`
  // starts at 3.
  EXPECT_EQ(reader.error()->offset, 3u);
}

TEST(XmlReader, CapsDepthAndTokenSizes) {
  XmlOptions options;
  // Three elements may be open at once. A fourth start tag fails, but `<d/>` inside the third
  // passes because an empty element never stays open.
  options.max_depth = 3;
  EXPECT_EQ(events("<a><b><c></c></b></a>", options), "S(a) S(b) S(c) E(c) E(b) E(a) $");
  EXPECT_EQ(events("<a><b><c><d/></c></b></a>", options), "S(a) S(b) S(c) M(d) E(c) E(b) E(a) $");
  EXPECT_EQ(events("<a><b><c><d>", options), "S(a) S(b) S(c) !");
  std::string deep;
  for (int i = 0; i < 100000; ++i)
    deep += "<x>";
  // Only the last character is compared, so the number of start tags delivered before the error is
  // left open.
  EXPECT_EQ(events(deep).substr(events(deep).size() - 1), "!");

  XmlOptions small;
  // The tag below is 109 bytes long (6 before the value, 100 in it, 3 after), well past this cap.
  // The cap concerns tags: 200 bytes of text do not stop the root's start tag from being
  // delivered.
  small.max_tag_bytes = 64;
  const std::string long_tag = "<a v=\"" + std::string(100, 'x') + "\"/>";
  EXPECT_EQ(streamed(long_tag, 3, small), "!");
  EXPECT_EQ(streamed("<r>" + std::string(200, 'y') + "</r>", 3, small).substr(0, 5), "S(r) ");
}

TEST(XmlReader, SplitsLongTextOnCharacterBoundaries) {
  XmlOptions options;
  // After "abc" a fourth byte would be the first half of é, so the piece stops at three bytes. The
  // next one holds é, d and e, exactly four bytes, and "fgh" is left for the last.
  options.max_text_bytes = 4;
  // "é" is two bytes: a piece never ends between them.
  const std::string doc = "<a>abc\xC3\xA9"
                          "defgh</a>";
  // The literal is broken after \xA9 because a hex escape swallows all hex digits that follow it,
  // and d and e are such digits.
  const std::string want = "S(a) T\"abc\" T\"\xC3\xA9"
                           "de\" T\"fgh\" E(a) $";
  EXPECT_EQ(events(doc, options), want);
  EXPECT_EQ(streamed(doc, 1, options), want);
  // CDATA is cut by the same cap, nine bytes giving pieces of 4, 4 and 1.
  EXPECT_EQ(events("<a><![CDATA[123456789]]></a>", options),
            "S(a) C\"1234\" C\"5678\" C\"9\" E(a) $");
  // Of the four brackets before `>`, the last two close the section and the first two are data.
  // Fed byte by byte, the reader can't know which is which until `>` arrives.
  EXPECT_EQ(streamed("<a><![CDATA[1234]]]]></a>", 1, options), "S(a) C\"1234\" C\"]]\" E(a) $");
}

TEST(XmlReader, SkipsSubtrees) {
  XmlReader reader(std::string_view("<r><skip a='1'><x><y/></x>text</skip><keep/></r>"));
  EXPECT_EQ(reader.next().kind, XmlEventKind::Start);
  EXPECT_EQ(reader.next().tag.name, "skip");
  // Called just after the start tag of the element to drop. Everything through its matching end
  // tag goes, nested elements and text included, leaving the root alone open at depth 1.
  EXPECT_TRUE(reader.skip_subtree());
  EXPECT_EQ(reader.depth(), 1u);
  const auto& keep = reader.next();
  EXPECT_EQ(keep.kind, XmlEventKind::Empty);
  EXPECT_EQ(keep.tag.name, "keep");
  XmlReader cut(std::string_view("<r><s><t>"));
  cut.next();
  cut.next();
  // The input ends before `</s>`, so the skip reports failure instead of passing for a finished
  // one.
  EXPECT_FALSE(cut.skip_subtree());
}

TEST(XmlReader, ResolvesReferences) {
  struct Ref {
    const char* name;
    std::optional<char32_t> want;
  };
  // Names are given without the ampersand and semicolon. Beyond the five predefined names and
  // valid numbers nothing resolves: names are case-sensitive, the hex marker must be a small x,
  // and zero, surrogates, values above 0x10FFFF and numbers too long for 64 bits are refused.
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
  // A raw tab, line feed or carriage return becomes a space, and CR LF together becomes one. Runs
  // are not collapsed: two spaces and two line feeds give four spaces. A single bad reference
  // makes the whole value fail.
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
      // Relationship parts (.rels) are XML too; images and other parts are passed over.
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
        // An error repeats on later calls, so the loop must stop on it as well; the check then
        // fails once and names the part.
        if (ev.kind == XmlEventKind::EndOfDocument || ev.kind == XmlEventKind::Error) {
          EXPECT_EQ(ev.kind, XmlEventKind::EndOfDocument) << name << " " << e.name;
          break;
        }
      }
      // An empty document also ends without error, so reaching the end is not enough to show that
      // the part was read.
      EXPECT_GT(starts, 0u) << e.name;
      ++parts;
    }
    // Guards against a name filter that matches nothing, which would let the test pass without
    // parsing.
    EXPECT_GE(parts, 3u) << name;
  }
}

} // namespace
