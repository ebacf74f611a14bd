// The custom scheme's entry: decoding, what is taken from a request, and the response assembly.
#include "app/scheme.h"

#include <gtest/gtest.h>

namespace vemra::app {
namespace {

// Covers the path of a custom scheme request: percent_decode turns escapes into text,
// scheme_target takes the path, query and range from the request, and build_protocol_response
// turns a PreviewResponse into what the shell sends. Only the path is decoded; the query passes on
// raw. A response with a header that HTTP cannot carry is replaced as a whole by a plain 500.
TEST(PercentDecode, DecodesEscapesAndLeavesTheRest) {
  struct Case {
    const char* input;
    const char* expected;
  };
  // A percent sign without two hex digits after it stays as it is. In "%%41" the first sign is
  // followed by "%4" and is kept, then "%41" gives "A". "%+A" guards against number parsing that
  // would take a sign, and a plus is not turned into a space. Decoded bytes that are not UTF-8
  // become U+FFFD, the bytes EF BF BD.
  const Case cases[] = {
      {"%41%42", "AB"},
      {"%%41", "%A"},
      {"%4", "%4"},
      {"%", "%"},
      {"%zz", "%zz"},
      {"%+A", "%+A"},
      {"%C3%A9", "\xC3\xA9"},
      {"%c3%a9", "\xC3\xA9"},
      {"%C3", "\xEF\xBF\xBD"},
      {"a+b", "a+b"},
      {"preview%2F12", "preview/12"},
      {"%E2%82", "\xEF\xBF\xBD"},             // one replacement for the cut-off sequence
      {"%FF%FE", "\xEF\xBF\xBD\xEF\xBF\xBD"}, // one for each byte that starts nothing
      {"%ED%A0%80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}, // a surrogate is not UTF-8
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(percent_decode(c.input), c.expected);
  }
  // Kept out of the table because a `const char*` ends at the first NUL; the explicit length of 3
  // keeps the byte and the "y" behind it.
  EXPECT_EQ(percent_decode("x%00y"), std::string("x\0y", 3));
}

TEST(SchemeTarget, TakesPathQueryAndRange) {
  struct Case {
    const char* name;
    shell::WebRequest request;
    std::string path;
    // Optional, so that a URL ending in "?" (an empty query) differs from one without a question
    // mark (none).
    std::optional<std::string> query;
    std::optional<std::string> range;
  };
  // Leading slashes are dropped before decoding, which is why "//preview" loses both but
  // "/%2Fpreview" keeps the decoded one. The range header is matched without regard to case and
  // the first one wins. A tab in its value is allowed, while another control byte or a byte above
  // ASCII makes the range count as absent.
  const Case cases[] = {
      {"one slash", {"GET", "vemra://localhost/preview/12", {}, ""}, "preview/12", {}, {}},
      {"two slashes", {"GET", "vemra://localhost//preview/12", {}, ""}, "preview/12", {}, {}},
      {"an escaped slash inside",
       {"GET", "vemra://localhost/preview%2F12", {}, ""},
       "preview/12",
       {},
       {}},
      {"an escaped slash first stays",
       {"GET", "vemra://localhost/%2Fpreview/12", {}, ""},
       "/preview/12",
       {},
       {}},
      {"the query is not decoded",
       {"GET", "vemra://localhost/preview/1?q=a+b%2Bc&unit=2", {}, ""},
       "preview/1",
       "q=a+b%2Bc&unit=2",
       {}},
      {"a question mark last is an empty query",
       {"GET", "vemra://localhost/preview/1?", {}, ""},
       "preview/1",
       "",
       {}},
      {"the http form", {"GET", "http://vemra.localhost/preview/3", {}, ""}, "preview/3", {}, {}},
      {"range",
       {"GET", "vemra://localhost/preview/1", {{"range", "bytes=0-99"}, {"Range", "bytes=5-"}}, ""},
       "preview/1",
       {},
       "bytes=0-99"},
      {"a range with a tab",
       {"GET", "vemra://localhost/p", {{"Range", "bytes=0-\t1"}}, ""},
       "p",
       {},
       "bytes=0-\t1"},
      {"a range with a high byte is none",
       {"GET", "vemra://localhost/p", {{"Range", "bytes=0-\xC3\xA9"}}, ""},
       "p",
       {},
       {}},
      {"a range with a control byte is none",
       {"GET", "vemra://localhost/p", {{"Range", "bytes=0-\x01"}}, ""},
       "p",
       {},
       {}},
      {"any method with a body is the same",
       {"DELETE", "vemra://localhost/preview/12", {{"Content-Type", "x"}}, "body"},
       "preview/12",
       {},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SchemeTarget t = scheme_target(c.request);
    EXPECT_EQ(t.path, c.path);
    EXPECT_EQ(t.query, c.query);
    EXPECT_EQ(t.range, c.range);
  }
}

TEST(ProtocolResponse, WritesTheStandardHeadersFirst) {
  PreviewResponse pdf;
  pdf.content_type = "application/pdf";
  pdf.body = "%PDF";
  pdf.headers = {{"Referrer-Policy", "no-referrer"}};
  pdf.content_range = "bytes 0-3/10";
  pdf.status = 206;
  shell::WebResponse out = build_protocol_response(pdf);
  EXPECT_EQ(out.status, 206);
  // The four fixed headers come first, then Content-Range, then the response's own headers.
  const shell::HeaderList expected = {
      {"Content-Type", "application/pdf"},  {"Accept-Ranges", "bytes"},
      {"Access-Control-Allow-Origin", "*"}, {"X-Content-Type-Options", "nosniff"},
      {"Content-Range", "bytes 0-3/10"},    {"Referrer-Policy", "no-referrer"}};
  EXPECT_EQ(out.headers, expected);
  EXPECT_EQ(out.body, "%PDF");

  shell::WebResponse starting = build_protocol_response(text_response(503, kStillStarting));
  EXPECT_EQ(starting.status, 503);
  // Just the fixed four: without a content range no Content-Range header is written.
  EXPECT_EQ(starting.headers.size(), 4u);
  EXPECT_EQ(starting.body, "Vemra is still starting.");
}

// An answer that could not be assembled used to go out as an empty 200, which the front end took
// for a document without content.
TEST(ProtocolResponse, AHeaderHttpCannotCarryGivesA500WithASentence) {
  // The replacement carries these two headers alone; neither X-Note nor the other fixed headers
  // remain.
  const shell::HeaderList plain = {{"Content-Type", "text/plain; charset=utf-8"},
                                   {"X-Content-Type-Options", "nosniff"}};
  // A line break would end the header early and begin another; the other two hold bytes outside
  // ASCII and a control byte.
  for (const char* value : {"a\r\nInjected: 1", "caf\xC3\xA9", "a\x01"}) {
    SCOPED_TRACE(value);
    PreviewResponse bad = text_response(200, "text");
    bad.headers = {{"X-Note", value}};
    shell::WebResponse out = build_protocol_response(bad);
    EXPECT_EQ(out.status, 500);
    EXPECT_EQ(out.headers, plain);
    EXPECT_EQ(out.body, "Vemra could not answer this request.");
    EXPECT_EQ(out.stream, nullptr);
  }
  PreviewResponse bad_name = text_response(200, "text");
  // Names are checked as well as values: a space is not allowed in an HTTP header name.
  bad_name.headers = {{"Bad Name", "1"}};
  EXPECT_EQ(build_protocol_response(bad_name).status, 500);
}

} // namespace
} // namespace vemra::app
