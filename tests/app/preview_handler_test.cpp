// The preview routes over a real library file and real files on disk: every answer of the
// handler's tables, the text fallback, the query rules, the page's headers and policy, the
// preview information, and the render cache with the renders it shares.
#include "app/preview_handler.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "app/body_text.h"
#include "app/quiet_core.h"
#include "app/scheme.h"
#include "index/file_rows.h"
#include "index/library_file.h"
#include "index/temp_folder.h"

namespace vemra::app {
namespace {

using render::Document;
using render::RenderError;
using render::RenderRun;

// One document of each case the tables name, on disk where the handler looks.
class PreviewHandlerTest : public testing::Test {
protected:
  // The rows and the files disagree on purpose. Ids 11 to 13 carry a state other than ok and get
  // no file, so the state alone must settle their answer. Ids 15 and 16 say ok but their files are
  // never written, so the failure shows only when the handler turns to the disk. GoogleTest builds
  // a new fixture for each test, so rows or files changed in one test do not reach the next.
  void SetUp() override {
    db.exec("INSERT INTO folders (id, path) VALUES (1, '" + folder.path().string() + "')");
    // These are 19 bytes: nine for the header and its space, at offsets 0 to 8, then ten digits at
    // 9 to 18. The range test counts on these offsets, so a change here must be carried there.
    write("page.pdf", "%PDF-1.4 0123456789");
    write("note.txt", "plain words");
    write("other.bin", "raw");
    write("other-empty.bin", "raw");
    write("deck.pptx", "zip?");
    add(7, "page.pdf", "pdf", "ok", "'ok'");
    add(8, "note.txt", "text", "ok", "'ok'");
    add(9, "other.bin", "other", "ok", "'ok'", "stored text of other");
    // An empty stored text is a content row that holds nothing, while id 8 has no content row at
    // all. Both must end in a notice and not in an empty page.
    add(10, "other-empty.bin", "other", "ok", "'no_text'", "");
    add(11, "gone.txt", "text", "missing", "'ok'");
    add(12, "offline.txt", "text", "unavailable", "'ok'");
    add(13, "cloud.txt", "text", "not_downloaded", "'ok'");
    add(14, "deck.pptx", "powerpoint", "ok", "'ok'", "slide text");
    add(15, "vanished.docx", "word", "ok", "'ok'");
    add(16, "vanished.pdf", "pdf", "ok", "'ok'");
  }

  // The stream is a temporary, so it is flushed and closed at the end of the statement and the
  // bytes are on disk before any request is made. Writing a name again replaces the old content,
  // which the cache tests use to change a file under its entry.
  void write(const std::string& name, const std::string& content) {
    std::ofstream(folder.path() / name, std::ios::binary) << content;
  }
  // The extract argument goes into the statement as an SQL expression, so callers bring their own
  // quotes. Size and modified are 1 in each row whatever the file holds, and rewriting a file does
  // not touch its row, so a new render after a rewrite shows that the handler goes by the file on
  // disk.
  void add(int id, const std::string& name, const std::string& kind, const std::string& state,
           const std::string& extract, const std::optional<std::string>& text = std::nullopt) {
    db.exec("INSERT INTO files (id, folder_id, path, name, size, kind, modified, state, extract) "
            "VALUES (" +
            std::to_string(id) + ", 1, '" + (folder.path() / name).string() + "', '" + name +
            "', 1, '" + kind + "', 1, '" + state + "', " + extract + ")");
    // No text means no content row; an empty string still inserts one.
    if (text) {
      db.exec("INSERT INTO content (file_id, text) VALUES (" + std::to_string(id) + ", '" + *text +
              "')");
    }
  }

  // Left out, the query and the range are absent, which is not the same as an empty query string.
  // Requests made here go through the fixture's services, so they use its renderer, its count and
  // its cache.
  PreviewResponse get(const std::string& path, const std::optional<std::string>& query = {},
                      const std::optional<std::string>& range = {}) {
    return handle_preview_request_with(services, db.library(), path, query, range);
  }

  test::TempFolder folder;
  test::LibraryFile db;
  RenderCache cache;
  // Tests that send requests from several threads check an atomic count of their own and not this
  // one.
  int renders = 0;
  // Answers by the file's name: what a renderer of that kind would.
  std::function<RenderRun(const std::filesystem::path&)> renderer =
      [](const std::filesystem::path& path) -> RenderRun {
    // Any other name is unsupported, which sends the preview route to the stored text and the
    // information route to its 404. A test that needs another outcome assigns a new function to
    // the renderer.
    if (path.filename() == "note.txt") {
      Document flow;
      flow.title = "note";
      return {flow};
    }
    return {vemra::unexpected(RenderError::unsupported())};
  };
  // The lambda looks up the renderer at each call, so a test can replace it after the services are
  // built. The cache is declared earlier because the services are built with it, and tests read
  // the same cache to see what the handler kept.
  PreviewServices services{cache,
                           [this](const std::filesystem::path& path, const render::RenderOptions&) {
                             // Counted before the renderer runs, so renders that fail count as
                             // well.
                             ++renders;
                             return renderer(path);
                           }};
};

const std::string kPlain = "text/plain; charset=utf-8";

// The preview route's sentences were plain text, which the web view sets in its large typewriter
// face: they are notice pages in the pages' own face, under the pages' policy.
void expect_notice(const PreviewResponse& out, std::string_view sentence) {
  EXPECT_EQ(out.content_type, "text/html; charset=utf-8");
  // The expected page is built from the bare sentence, so the comparison covers the whole page and
  // not just the presence of the words.
  EXPECT_EQ(test::body_text(out), render::notice_page(sentence));
  // The whole list is compared, so an extra header or another order fails too.
  const shell::HeaderList headers = {{"Content-Security-Policy", preview_page_policy()},
                                     {"Referrer-Policy", "no-referrer"}};
  EXPECT_EQ(out.headers, headers);
}

// How an answer carries its body: plain text (the information route's sentences, a document's
// stored text), the notice page of a sentence (the preview route's), or the PDF's bytes.
enum class Carried { Plain, Notice, Pdf };

// One request is made for each row, with no query and no range. Only paths that begin with
// "preview/" answer their failures as notice pages; the information route and unknown paths answer
// in plain text.
TEST_F(PreviewHandlerTest, AnswersEveryRowOfTheTable) {
  struct Case {
    const char* path;
    std::uint16_t status;
    std::string body;
    Carried carried;
  };
  const std::string not_a_document = "That is not a document Vemra can show.";
  const auto N = Carried::Notice;
  const auto P = Carried::Plain;
  // Ids are bare digits: signs, spaces and letters are refused, but leading zeros pass, so 007
  // finds id 7. 9223372036854775807 is the largest signed 64-bit number, so it is a valid id that
  // simply has no row, while one more overflows and is not a document at all. The fixture's
  // renderer would call vanished.docx unsupported, so the sentence expected for id 15 shows that
  // the handler finds the file missing before it asks for a render.
  const Case cases[] = {
      {"preview/", 404, not_a_document, N},
      {"preview/12/", 404, not_a_document, N},
      {"preview/+12", 404, not_a_document, N},
      {"preview/-1", 404, not_a_document, N},
      {"preview/1a", 404, not_a_document, N},
      {"preview/ 8", 404, not_a_document, N},
      {"preview/9223372036854775808", 404, not_a_document, N},
      {"preview-info/", 404, not_a_document, P},
      {"preview-info/x", 404, not_a_document, P},
      {"previewx/8", 404, not_a_document, P},
      {"elsewhere/8", 404, not_a_document, P},
      {"/preview/8", 404, not_a_document, P},
      {"preview/9223372036854775807", 404, "That document is no longer in the library.", N},
      {"preview-info/99", 404, "That document is no longer in the library.", P},
      {"preview/11", 404, "This document is no longer where it was, so it cannot be shown.", N},
      {"preview-info/11", 404, "This document is no longer where it was, so it cannot be shown.",
       P},
      {"preview/12", 404,
       "This document's folder cannot be reached right now. Is the drive connected?", N},
      {"preview-info/12", 404,
       "This document's folder cannot be reached right now. Is the drive connected?", P},
      {"preview/13", 404,
       "This document is online-only and has not been downloaded, so it cannot be shown.", N},
      {"preview-info/13", 404,
       "This document is online-only and has not been downloaded, so it cannot be shown.", P},
      {"preview-info/7", 404, "A PDF has no pages to list here.", P},
      {"preview/007", 200, "%PDF-1.4 0123456789", Carried::Pdf},
      {"preview/16", 404,
       "Vemra could not open this document. It may be open in another program or have moved.", N},
      {"preview/9", 200, "stored text of other", P},
      {"preview/10", 200, "This document has no text to show (it may be a scan).", N},
      {"preview-info/9", 404, "This kind of document has no preview details.", P},
      {"preview/14", 200, "slide text", P},
      {"preview-info/14", 404, "This document has no preview details.", P},
      {"preview/15", 200,
       "Vemra could not read this document (the file is not there or cannot be opened).", N},
      {"preview-info/15", 200,
       "Vemra could not read this document (the file is not there or cannot be opened).", P},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    PreviewResponse out = get(c.path);
    EXPECT_EQ(out.status, c.status);
    switch (c.carried) {
    case Carried::Plain:
      EXPECT_EQ(out.content_type, kPlain);
      EXPECT_EQ(test::body_text(out), c.body);
      break;
    case Carried::Notice:
      // The notice check also compares the policy headers, which the other two cases leave alone.
      expect_notice(out, c.body);
      break;
    case Carried::Pdf:
      EXPECT_EQ(out.content_type, "application/pdf");
      EXPECT_EQ(test::body_text(out), c.body);
      break;
    }
  }
}

TEST_F(PreviewHandlerTest, APdfIsServedByRange) {
  // An open range runs to the last byte. From offset 9 of 19 bytes that is 9 to 18, both ends
  // included, so ten bytes come back: the digits.
  PreviewResponse out = get("preview/7", std::nullopt, "bytes=9-");
  EXPECT_EQ(out.status, 206);
  EXPECT_EQ(out.content_range, "bytes 9-18/19");
  EXPECT_EQ(test::body_text(out), "0123456789");
  // A suffix range asks for the last bytes of the file, and the last zero bytes are nothing that
  // could be sent, hence 416 and not an empty 206.
  EXPECT_EQ(get("preview/7", std::nullopt, "bytes=-0").status, 416);
}

// A failed render is still answered with status 200 on both routes; what differs is the carrier, a
// notice page for the preview and bare text for the information. The renderer is swapped halfway
// without touching the file, so the second sentence can only come from a new render.
TEST_F(PreviewHandlerTest, FailedRendersAnswerTheirSentenceOnBothRoutes) {
  renderer = [](const std::filesystem::path&) -> RenderRun {
    return {vemra::unexpected(RenderError::too_large())};
  };
  PreviewResponse page = get("preview/8");
  EXPECT_EQ(page.status, 200);
  expect_notice(page, "This document is too large for Vemra to show.");
  PreviewResponse info = get("preview-info/8");
  EXPECT_EQ(info.status, 200);
  EXPECT_EQ(info.content_type, kPlain);
  EXPECT_EQ(info.body, "This document is too large for Vemra to show.");
  renderer = [](const std::filesystem::path&) -> RenderRun {
    return {vemra::unexpected(RenderError::password_protected())};
  };
  expect_notice(get("preview/8"), "This document is password protected, so Vemra cannot show it.");
  // Nothing failed was kept: each request rendered.
  EXPECT_EQ(renders, 3);
}

// Id 10 is used because its stored text is empty, so the extract status alone picks the sentence.
// The function is called directly, with no render before it.
TEST_F(PreviewHandlerTest, TheTextFallbackSaysWhyThereIsNoText) {
  struct Case {
    const char* extract;
    const char* sentence;
  };
  const Case cases[] = {
      {"'ok'", "This document has no text to show."},
      {"'no_text'", "This document has no text to show (it may be a scan)."},
      {"'encrypted'", "This document is password protected, so Vemra cannot show it."},
      {"'too_large'", "This document is too large for Vemra to show."},
      {"'corrupt'", "Vemra could not read this document."},
      {"'unsupported'", "Vemra could not read this document."},
      {"NULL", "Vemra has not read this document yet. Try again in a moment."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extract);
    // The status is written as stored text and read back through the index, so the case also
    // covers how the stored word becomes a status. NULL comes back as no status, which means the
    // document has not been read yet.
    db.exec(std::string("UPDATE files SET extract = ") + c.extract + " WHERE id = 10");
    auto row = index::file_by_id(db.library(), 10);
    ASSERT_TRUE(row);
    PreviewResponse out = text_fallback_response(db.library(), 10, row->extract);
    EXPECT_EQ(out.status, 200);
    expect_notice(out, c.sentence);
  }
  // No stored text at all, and an id the library has never had, fall back the same way.
  expect_notice(text_fallback_response(db.library(), 8, index::ExtractStatus::Ok),
                "This document has no text to show.");
  // With no row and no status, the id gets the same sentence as a document still waiting to be
  // read, and no error.
  expect_notice(text_fallback_response(db.library(), 4242, std::nullopt),
                "Vemra has not read this document yet. Try again in a moment.");
}

TEST(PreviewQuery, ReadsTermsAndUnit) {
  struct Case {
    const char* name;
    std::optional<std::string> query;
    std::vector<std::string> terms;
    std::size_t unit;
  };
  // In the value of q a plus stands for a space and is replaced before the escapes are decoded, so
  // "a+b%2Bc" gives "a" and "b+c"; the other order would split the second term. Values are cut at
  // the first equals sign, so "q=a=b" keeps "a=b". A unit that cannot be read, or that overflows,
  // falls back to 0 and is no error. %E3%80%80 is the ideographic space U+3000 in UTF-8, so
  // splitting is not limited to ASCII white space.
  const Case cases[] = {
      {"absent", std::nullopt, {}, 0},
      {"empty", "", {}, 0},
      {"plus and escape", "q=a+b%2Bc", {"a", "b+c"}, 0},
      {"ten words keep eight",
       "q=1+2+3+4+5+6+7+8+9+10",
       {"1", "2", "3", "4", "5", "6", "7", "8"},
       0},
      {"runs of white space", "q=%20%20a%09%0A%E3%80%80b%20", {"a", "b"}, 0},
      {"a later q replaces", "q=a&q=b", {"b"}, 0},
      {"capital Q is ignored", "Q=a&unit=3", {}, 3},
      {"unit with plus", "unit=+2", {}, 2},
      {"negative unit", "unit=-1", {}, 0},
      {"empty unit", "unit=", {}, 0},
      {"unit x", "unit=x", {}, 0},
      {"lone sign", "unit=+", {}, 0},
      {"overflow", "unit=18446744073709551616", {}, 0},
      {"largest unit", "unit=18446744073709551615", {}, 18446744073709551615u},
      {"a later unit replaces", "unit=4&unit=5", {}, 5},
      {"key without value", "q&unit", {}, 0},
      {"empty pieces", "&&q=x&&", {"x"}, 0},
      {"escaped key is not decoded", "%71=a", {}, 0},
      {"equals inside the value", "q=a=b", {"a=b"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    render::HtmlOptions options = parse_preview_query(c.query);
    EXPECT_EQ(options.terms, c.terms);
    EXPECT_EQ(options.unit, c.unit);
  }
  // A term is cut to 64 characters, not 64 bytes.
  const std::string long_word(70, 'x');
  // This is one accented letter in two UTF-8 bytes. Seventy of them must shrink to 64 letters,
  // which is 128 bytes; a limit counted in bytes would leave only 32.
  const std::string accented = "\xC3\xA9";
  std::string seventy_accents;
  for (int i = 0; i < 70; ++i)
    seventy_accents += accented;
  std::string sixty_four_accents;
  for (int i = 0; i < 64; ++i)
    sixty_four_accents += accented;
  EXPECT_EQ(split_terms(long_word + " " + seventy_accents),
            (std::vector<std::string>{std::string(64, 'x'), sixty_four_accents}));
}

TEST_F(PreviewHandlerTest, ThePageCarriesItsPolicyAndTheScriptItsHashNames) {
  // The page is asked for with terms and a unit, so the policy is checked on a page that also went
  // through the query.
  PreviewResponse page = get("preview/8", "q=plain&unit=2");
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.content_type, "text/html; charset=utf-8");
  // An assertion that stops the test, because the next lines index into the list.
  ASSERT_EQ(page.headers.size(), 2u);
  EXPECT_EQ(page.headers[0].first, "Content-Security-Policy");
  EXPECT_EQ(page.headers[1],
            (std::pair<std::string, std::string>{"Referrer-Policy", "no-referrer"}));

  // The script exactly as it stands between the page's script tags, hashed apart from the code.
  const std::string html = test::body_text(page);
  const std::size_t open = html.find("<script>");
  const std::size_t close = html.find("</script>");
  ASSERT_NE(open, std::string::npos);
  ASSERT_NE(close, std::string::npos);
  // The search leaves out the closing bracket so that a second script tag with attributes would be
  // found as well. The policy names a single hash, so a second script of other text would be
  // blocked.
  EXPECT_EQ(html.find("<script", open + 1), std::string::npos) << "one script only";
  // The opening tag is eight characters long, so the script starts at open + 8. The hash in a
  // policy covers the exact text between the tags, white space included; one character more or
  // less gives another hash and the browser would refuse to run the script.
  const std::string script = html.substr(open + 8, close - open - 8);
  unsigned char digest[32];
  unsigned int length = 0;
  EVP_Digest(script.data(), script.size(), digest, &length, EVP_sha256(), nullptr);
  unsigned char base64[64] = {};
  // Base64 turns each started group of three bytes into four characters, so 32 bytes make 11
  // groups and 44 characters. The call also writes a terminating zero, which the string built on
  // the next line relies on.
  EVP_EncodeBlock(base64, digest, 32);
  const std::string hash(reinterpret_cast<const char*>(base64));
  ASSERT_EQ(hash.size(), 44u);
  // The whole policy is compared, so loosening any part of it fails here: nothing loads by
  // default, styles may be inline, images come from data URLs, and only the hashed script runs.
  EXPECT_EQ(page.headers[0].second, "default-src 'none'; style-src 'unsafe-inline'; img-src data:; "
                                    "script-src 'sha256-" +
                                        hash + "'");
  // The policy's header goes out as it is.
  EXPECT_EQ(build_protocol_response(page).status, 200);
}

// The information request renders first and the two page requests find its document in the cache.
// Terms and unit shape only the page that is written from a document, so a different query needs
// no new render.
TEST_F(PreviewHandlerTest, InformationAndPageShareOneRenderUntilTheFileChanges) {
  EXPECT_EQ(get("preview-info/8").body, R"({"kind":"flow","pages":1,"units":1})");
  EXPECT_EQ(get("preview/8").status, 200);
  EXPECT_EQ(get("preview/8", "unit=1&q=x").status, 200);
  EXPECT_EQ(renders, 1);

  // A new size (and write time) misses, renders again and replaces the old entry.
  write("note.txt", "plain words, and more");
  EXPECT_EQ(get("preview-info/8").status, 200);
  EXPECT_EQ(renders, 2);
  // The path is listed once: the new render took the place of the old entry and was not added
  // beside it.
  EXPECT_EQ(cache.paths(), std::vector<std::filesystem::path>{folder.path() / "note.txt"});
}

// The frame asks for a document's page while its details are being asked for: requests that
// arrive during a render of the file wait for it and share its document.
TEST_F(PreviewHandlerTest, RequestsAtOnceShareOneRender) {
  constexpr int kRequests = 4;
  std::atomic<int> calls = 0;
  renderer = [&](const std::filesystem::path& path) -> RenderRun {
    // The first render lasts until every other request waits for it, or renders too.
    if (++calls == 1) {
      // The first render holds on until the three other requests are counted as waiting. The
      // second condition lets it go as soon as another render starts, so if sharing broke, the
      // test would fail on its count and not hang.
      while (cache.waiting_for(path) < kRequests - 1 && calls == 1)
        std::this_thread::yield();
    }
    return {Document{}};
  };
  // Sized before the threads start, so each one writes to a slot of its own and nothing is
  // reallocated under them. The slots are read only after the joins.
  std::vector<std::uint16_t> statuses(kRequests);
  std::vector<std::thread> requests;
  // Odd numbers ask for the page and even ones for the information, so two requests of each route
  // share the render.
  for (int i = 0; i < kRequests; ++i)
    requests.emplace_back(
        [&, i] { statuses[i] = get(i % 2 ? "preview/8" : "preview-info/8").status; });
  for (auto& request : requests)
    request.join();
  EXPECT_EQ(statuses, std::vector<std::uint16_t>(kRequests, 200));
  EXPECT_EQ(calls, 1);
}

// A render that failed or ran out of time was remembered until the file changed, so one slow
// render under load showed "too large" for the rest of the session.
TEST_F(PreviewHandlerTest, AFailedRenderIsRetriedOnTheNextRequest) {
  const std::string too_large = "This document is too large for Vemra to show.";
  struct Case {
    const char* name;
    RenderRun failure;
  };
  // The flag beside the error marks the run that hit its time limit. It shows the same sentence as
  // a file that is too large, and neither outcome may be kept.
  const Case cases[] = {
      {"timed out", {vemra::unexpected(RenderError::too_large()), true}},
      {"too large", {vemra::unexpected(RenderError::too_large()), false}},
      {"unreadable", {vemra::unexpected(RenderError::unreadable("damaged")), false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case ends with a document in the cache, so the file is written again; otherwise the
    // next case would be answered from that entry and its failing renderer would not run.
    write("note.txt", std::string("words for ") + c.name);
    renders = 0;
    renderer = [&](const std::filesystem::path&) -> RenderRun { return c.failure; };
    // The expected sentence is taken from the error itself, so each case checks that its own
    // failure reaches both routes.
    const std::string failed = render::display_text(c.failure.result.error());
    expect_notice(get("preview/8"), failed);
    EXPECT_EQ(get("preview-info/8").body, failed);
    EXPECT_EQ(renders, 2) << "each request renders again";

    renderer = [](const std::filesystem::path&) -> RenderRun { return {Document{}}; };
    EXPECT_EQ(get("preview-info/8").body, R"({"kind":"flow","pages":1,"units":1})");
    EXPECT_EQ(get("preview/8").status, 200);
    // Two failed renders and one that succeeded make three; the page request just before was
    // answered from the cache.
    EXPECT_EQ(renders, 3) << "the document it gave is kept";
  }
}

// Requests that arrive while a render runs share its outcome, a failure too: a file that times out
// costs one reader's time limit, not one per waiting request.
TEST_F(PreviewHandlerTest, RequestsAtOnceShareOneFailedRender) {
  constexpr int kRequests = 4;
  std::atomic<int> calls = 0;
  renderer = [&](const std::filesystem::path& path) -> RenderRun {
    if (++calls == 1) {
      // Same hold as in the test of a successful render: wait for the other three requests, but
      // give up if a second render begins.
      while (cache.waiting_for(path) < kRequests - 1 && calls == 1)
        std::this_thread::yield();
    }
    return {vemra::unexpected(RenderError::too_large()), true};
  };
  std::vector<std::string> bodies(kRequests);
  std::vector<std::thread> requests;
  for (int i = 0; i < kRequests; ++i)
    requests.emplace_back([&, i] { bodies[i] = get(i % 2 ? "preview/8" : "preview-info/8").body; });
  for (auto& request : requests)
    request.join();
  const std::string too_large = "This document is too large for Vemra to show.";
  // All four share one failure, yet each answers in the form of its route: the notice page for odd
  // numbers, the bare sentence for even ones.
  for (int i = 0; i < kRequests; ++i)
    EXPECT_EQ(bodies[i], i % 2 ? render::notice_page(too_large) : too_large) << i;
  EXPECT_EQ(calls, 1);
  // Once the shared render is over nobody is counted as waiting for the path, so a later request
  // cannot join a render that has already ended.
  EXPECT_EQ(cache.waiting_for(folder.path() / "note.txt"), 0u);

  // The requests that waited answered with the failure; the next one renders again.
  get("preview/8");
  // The extra request raises the count to 2, so the renderer skips its wait; with no other request
  // on the way, that wait would have nothing to end it.
  EXPECT_EQ(calls, 2);
}

// A waiting request of a kind the renderer does not read answers with its own route's fallback.
TEST_F(PreviewHandlerTest, AWaitingRequestAnswersAnUnsupportedRenderByItsRoute) {
  std::atomic<int> calls = 0;
  renderer = [&](const std::filesystem::path& path) -> RenderRun {
    if (++calls == 1) {
      // One waiting request is enough here, since only two are sent.
      while (cache.waiting_for(path) < 1 && calls == 1)
        std::this_thread::yield();
    }
    return {vemra::unexpected(RenderError::unsupported())};
  };
  PreviewResponse page;
  PreviewResponse info;
  // Either thread may be the one that renders while the other waits. The expected answers are the
  // same both ways, because each request applies its own fallback to the shared outcome: the page
  // takes the stored text, the information gives its 404.
  std::thread first([&] { page = get("preview/14"); });
  std::thread second([&] { info = get("preview-info/14"); });
  first.join();
  second.join();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(page.body, "slide text");
  EXPECT_EQ(info.status, 404);
  EXPECT_EQ(info.body, "This document has no preview details.");
}

// A page write that threw (out of memory) was sent as an empty page with status 200.
TEST_F(PreviewHandlerTest, APageWriteThatFailsIsAnsweredAsAFailedRender) {
  bool fail = true;
  // Takes the place of the page writer. It holds the flag by reference, so clearing the flag later
  // makes the same function write real pages.
  services.write = [&](const Document& document, const render::HtmlOptions& options) {
    if (fail)
      throw std::bad_alloc();
    return render::to_html(document, options);
  };
  // Tried with and without terms. The first request renders the document and fails only at the
  // write; the second finds the document in the cache and fails again.
  for (const char* query : {"", "q=plain"}) {
    SCOPED_TRACE(query);
    PreviewResponse answer = get("preview/8", std::string(query));
    EXPECT_EQ(answer.status, 200);
    // Running out of memory while writing is reported with the sentence for a document that is too
    // large.
    expect_notice(answer, "This document is too large for Vemra to show.");
  }
  EXPECT_EQ(renders, 1) << "the document stays in the cache";

  // Nothing was kept of the failed write: the next one is written and sent.
  fail = false;
  PreviewResponse page = get("preview/8", std::string("q=plain"));
  EXPECT_EQ(page.content_type, "text/html; charset=utf-8");
  EXPECT_NE(test::body_text(page).find("<html"), std::string::npos);
}

TEST_F(PreviewHandlerTest, TextAndMarkdownRenderAsPagesWithTheirMarks) {
  // The searched word stands in both files in lower case and the query asks for it in capitals, so
  // a mark in the page shows that case is ignored.
  write("guide.md", "# Title\n\nSome *plain* words and more words.\n");
  add(20, "guide.md", "markdown", "ok", "'ok'");
  // The real renderer with the fixture's cache. The fixture's own renderer and its count play no
  // part in these requests.
  PreviewServices real{cache, render::render_file_run};
  for (const char* id : {"8", "20"}) {
    SCOPED_TRACE(id);
    PreviewResponse page = handle_preview_request_with(
        real, db.library(), std::string("preview/") + id, "q=WORDS", std::nullopt);
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(page.content_type, "text/html; charset=utf-8");
    const std::string html = test::body_text(page);
    EXPECT_NE(html.find("<mark"), std::string::npos) << html;
    PreviewResponse info = handle_preview_request_with(
        real, db.library(), std::string("preview-info/") + id, std::nullopt, std::nullopt);
    EXPECT_EQ(info.body, R"({"kind":"flow","pages":1,"units":1})");
    EXPECT_EQ(info.content_type, "application/json");
  }
}

// Every request wrote the whole page again. Now an entry keeps its last page, which must never
// stand in for a page of other terms, of another sheet or of a changed file.
TEST_F(PreviewHandlerTest, AKeptPageIsSentAgainOnlyForTheSameTermsUnitAndFile) {
  write("note.txt", "plain words\nmore plain words\n");
  PreviewServices real{cache, render::render_file_run};
  // The status, type and header count are checked for each page asked for, so a page sent again
  // from the cache must carry its headers just like a new one.
  auto page = [&](const std::optional<std::string>& query) {
    PreviewResponse out =
        handle_preview_request_with(real, db.library(), "preview/8", query, std::nullopt);
    EXPECT_EQ(out.status, 200);
    EXPECT_EQ(out.content_type, "text/html; charset=utf-8");
    EXPECT_EQ(out.headers.size(), 2u);
    return test::body_text(out);
  };
  const std::string plain = page(std::nullopt);
  // Rendered apart from the handler but with the same options, so the pages compared below can be
  // written afresh and owe nothing to the cache.
  const Document document = *render::render_file(folder.path() / "note.txt", kPreviewRenderOptions);
  EXPECT_EQ(plain, render::to_html(document, {}));
  EXPECT_EQ(page(std::nullopt), plain) << "sent again";
  EXPECT_EQ(page("unit=3"), plain) << "a flow shows every page whatever the unit";

  const std::string marked = page("q=MORE");
  EXPECT_EQ(marked, render::to_html(document, {{"MORE"}, 0}));
  EXPECT_NE(marked, plain);
  // Compared with a page written for the lower-case term itself, so the answer must be right for
  // these terms whatever page was kept before.
  EXPECT_EQ(page("q=more"), render::to_html(document, {{"more"}, 0}));
  EXPECT_EQ(page(std::nullopt), plain) << "the marked page does not stand in for the plain one";

  // The new text has another length than the old one (16 bytes against 29), so the entry no longer
  // fits the file and its kept page goes with it.
  write("note.txt", "other words now\n");
  const std::string changed = page(std::nullopt);
  EXPECT_NE(changed.find("other words now"), std::string::npos);
  EXPECT_EQ(changed.find("more plain words"), std::string::npos);
}

TEST_F(PreviewHandlerTest, AKeptSheetPageIsTheSheetShown) {
  // Three named sheets, so the name found in a page tells which sheet was written.
  renderer = [](const std::filesystem::path&) -> RenderRun {
    Document book;
    render::Sheets sheets(3);
    sheets[0].name = "First";
    sheets[1].name = "Second";
    sheets[2].name = "Third";
    book.content = std::move(sheets);
    return {book};
  };
  auto page = [&](const char* query) { return test::body_text(get("preview/8", query)); };
  const std::string first = page("unit=0");
  const std::string third = page("unit=2");
  EXPECT_NE(first.find("First"), std::string::npos);
  EXPECT_NE(third.find("Third"), std::string::npos);
  // A page holds the chosen sheet alone, so the name of another sheet in it would mean that the
  // wrong page was sent.
  EXPECT_EQ(third.find("First"), std::string::npos);
  // The page kept just before is that of the third sheet. Units 0 to 2 exist, so 7 must fall back
  // to the first sheet and not to whatever was written last.
  EXPECT_EQ(page("unit=7"), first) << "a unit past the last sheet shows the first";
  EXPECT_EQ(page("unit=2"), third);
  EXPECT_EQ(page("unit=0"), first);
  // Each switch of sheet writes a page from the same document; none of them renders the file
  // again.
  EXPECT_EQ(renders, 1);
}

TEST(RenderCache, KeepsOnePageWithEachEntry) {
  RenderCache cache;
  // Pages are looked up by the document object itself, not by its content: further down, another
  // empty document finds nothing although it holds the same.
  auto document = std::make_shared<const Document>();
  auto page = [](std::string text) { return std::make_shared<const std::string>(std::move(text)); };
  const PageKey plain{};
  const PageKey marked{{"x"}, 0};
  EXPECT_EQ(cache.page(document, plain), nullptr);
  cache.keep_page(document, plain, page("not in the cache"));
  EXPECT_EQ(cache.page(document, plain), nullptr) << "kept only with an entry of the document";

  // The pair is the stamp of the file, its size and write time, which a later lookup must match.
  cache.insert("/d/a", {1, 1}, document);
  const auto kept = page("plain page");
  cache.keep_page(document, plain, kept);
  // Pointers are compared, so the cache must hand back the very string it was given and not a
  // copy.
  EXPECT_EQ(cache.page(document, plain), kept);
  EXPECT_EQ(cache.page(document, marked), nullptr);
  // Terms and unit must both match: the terms are the same here and the unit alone differs.
  EXPECT_EQ(cache.page(document, PageKey{{}, 1}), nullptr);
  EXPECT_EQ(cache.page(std::make_shared<const Document>(), plain), nullptr);

  cache.keep_page(document, marked, page("marked page"));
  EXPECT_EQ(cache.page(document, plain), nullptr) << "one page an entry: the last written";
  EXPECT_EQ(*cache.page(document, marked), "marked page");
  // One byte over the limit. The page is turned away without clearing what the entry already
  // holds, so the marked page remains.
  cache.keep_page(document, plain, page(std::string(RenderCache::kMaxKeptPageBytes + 1, 'x')));
  EXPECT_EQ(*cache.page(document, marked), "marked page") << "a page too large is not kept";

  auto newer = std::make_shared<const Document>();
  cache.insert("/d/a", {2, 2}, newer);
  EXPECT_EQ(cache.page(document, marked), nullptr) << "the page goes with its entry";
  // The new entry starts without a page, even for a key that the old entry had one for.
  EXPECT_EQ(cache.page(newer, marked), nullptr);
}

TEST(RenderCache, KeepsTheThreeLatestRendersOnePerPath) {
  RenderCache cache;
  auto doc = [](const char* title) {
    Document d;
    d.title = title;
    return std::make_shared<const Document>(std::move(d));
  };
  using Paths = std::vector<std::filesystem::path>;
  cache.insert("/d/c", {1, 1}, doc("c"));
  cache.insert("/d/b", {1, 1}, doc("b"));
  cache.insert("/d/a", {1, 1}, doc("a"));
  // Paths are listed from the newest insert to the oldest.
  EXPECT_EQ(cache.paths(), (Paths{"/d/a", "/d/b", "/d/c"}));
  ASSERT_NE(cache.lookup("/d/c", {1, 1}), nullptr);
  EXPECT_EQ(cache.lookup("/d/c", {1, 1})->title, "c");
  EXPECT_EQ(cache.paths(), (Paths{"/d/a", "/d/b", "/d/c"})) << "a hit keeps the order";
  // Size and write time must each be equal. The two lookups change one of them at a time, so a
  // cache that compared only one would be caught.
  EXPECT_EQ(cache.lookup("/d/c", {2, 1}), nullptr);
  EXPECT_EQ(cache.lookup("/d/c", {1, 2}), nullptr);
  EXPECT_NE(cache.lookup("/d//c", {1, 1}), nullptr) << "paths compare by component";

  // The lookup comes right before the insert that drops this entry, so it also shows that being
  // used does not save an entry: the oldest insert goes. The shared pointer held here keeps the
  // document alive after that.
  auto held = cache.lookup("/d/c", {1, 1});
  cache.insert("/d/d", {1, 1}, doc("d"));
  EXPECT_EQ(cache.paths(), (Paths{"/d/d", "/d/a", "/d/b"}));
  EXPECT_EQ(held->title, "c") << "a request keeps its document after the cache drops it";

  // The path is already in the cache, so its entry is replaced and moves to the front. The count
  // stays at three and nothing else is pushed out.
  cache.insert("/d/b", {5, 5}, doc("b2"));
  EXPECT_EQ(cache.paths(), (Paths{"/d/b", "/d/d", "/d/a"}));
  EXPECT_EQ(cache.lookup("/d/b", {1, 1}), nullptr);
  EXPECT_EQ(cache.lookup("/d/b", {5, 5})->title, "b2");
}

TEST(PreviewInformation, DescribesFlowsSlidesAndSheets) {
  Document flow;
  // Two page breaks between three paragraphs make three pages. A flow is still a single unit
  // however many pages it has.
  render::Flow blocks;
  blocks.push_back(render::Block(render::Paragraph{}));
  blocks.push_back(render::Block(render::PageBreak{}));
  blocks.push_back(render::Block(render::Paragraph{}));
  blocks.push_back(render::Block(render::PageBreak{}));
  blocks.push_back(render::Block(render::Paragraph{}));
  flow.content = std::move(blocks);

  Document deck;
  render::Slides slides(12);
  for (auto& slide : slides)
    slide.width = 720, slide.height = 540;
  deck.content = std::move(slides);

  Document odd_deck;
  render::Slides odd(1);
  // The nearest 32-bit float to this width is 793.7008056640625, and that exact value is what the
  // JSON shows once it is widened to a double.
  odd[0].width = 793.7008f;
  // JSON has no way to write infinity, so this height must come out as null and the answer must
  // stay valid.
  odd[0].height = std::numeric_limits<float>::infinity();
  odd_deck.content = std::move(odd);

  Document empty_deck;
  // With no slide to take a size from, the size is left out altogether and only a unit count of 0
  // remains.
  empty_deck.content = render::Slides{};

  Document book;
  render::Sheets sheets(2);
  sheets[0].name = "A";
  // The quotes in the name must come out escaped, or the JSON string would end early.
  sheets[1].name = "B \"quoted\"";
  book.content = std::move(sheets);

  struct Case {
    const char* name;
    const Document* document;
    const char* json;
  };
  // The bodies are compared as text, so the order of the keys and the way numbers are written
  // count as well: 720 is expected as 720.0.
  const Case cases[] = {
      {"flow of three pages", &flow, R"({"kind":"flow","pages":3,"units":1})"},
      {"twelve slides", &deck, R"({"kind":"slides","size":[720.0,540.0],"units":12})"},
      {"a 32-bit width and a height that is not finite", &odd_deck,
       R"({"kind":"slides","size":[793.7008056640625,null],"units":1})"},
      {"no slides", &empty_deck, R"({"kind":"slides","units":0})"},
      {"two sheets", &book, R"({"kind":"sheets","unitNames":["A","B \"quoted\""],"units":2})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PreviewResponse out = info_response(*c.document);
    EXPECT_EQ(out.status, 200);
    EXPECT_EQ(out.content_type, "application/json");
    EXPECT_EQ(out.body, c.json);
    // Unlike a page, the information carries no policy headers, and no range.
    EXPECT_TRUE(out.headers.empty());
    EXPECT_EQ(out.content_range, std::nullopt);
  }
}

TEST(ProtocolWorker, AnswersStillStartingUntilTheStateExists) {
  test_support::QuietCore core;
  // Filled by the responder below. It is read straight after the call with no waiting, so the
  // worker must have answered by the time it returns.
  std::optional<shell::WebResponse> answer;
  SchemeRequest request{core.app(), "preview/1", std::nullopt, std::nullopt,
                        shell::Responder([&](shell::WebResponse r) { answer = std::move(r); })};
  protocol_worker(std::move(request));
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 503);
  EXPECT_EQ(answer->body, "Vemra is still starting.");
  // The answer made before the state exists must carry the same set of headers in this order,
  // content type included.
  const shell::HeaderList standard = {{"Content-Type", "text/plain; charset=utf-8"},
                                      {"Accept-Ranges", "bytes"},
                                      {"Access-Control-Allow-Origin", "*"},
                                      {"X-Content-Type-Options", "nosniff"}};
  EXPECT_EQ(answer->headers, standard);
}

} // namespace
} // namespace vemra::app
