// The JSON forms of the records sent to the front end: compact, keys in declaration order, every
// key present, null for what is absent.
#include "app/json_writer.h"

#include <gtest/gtest.h>

#include "app/cmd_error.h"
#include "app/index_json.h"
#include "app/ipc_records.h"

namespace vemra::app {
namespace {

// Sets only id, path, size, kind and modified, and leaves the rest at the record's defaults, which
// the first expected text below spells out: null for created, hash, extract, title and pages, Ok
// for the state and 1 for copies. A value changed here must be changed in the expected texts of
// the next test too.
index::FileRow unread_file() {
  index::FileRow row;
  row.id = 7;
  row.path = "/docs/a.txt";
  row.size = 12;
  row.kind = index::DocKind::Text;
  row.modified = 1700000000;
  return row;
}

// A failed conversion is reported with its error text and gives an empty string, so the caller's
// comparison runs and the remaining cases still get their turn.
std::string json(const auto& value) {
  auto text = to_json(value);
  EXPECT_TRUE(text) << text.error();
  return text ? *text : std::string();
}

TEST(JsonForms, FileRowsHaveEveryKeyInOrder) {
  index::FileRow full = unread_file();
  // From here every field that was null or at its default gets a value, so the second text shows
  // each key in its filled form. The negative created must come out as -5, with its sign.
  full.kind = index::DocKind::OdSheet;
  full.created = -5;
  full.hash = std::string(64, 'a');
  full.state = index::Availability::NotDownloaded;
  full.extract = index::ExtractStatus::TooLarge;
  full.title = "Title";
  full.pages = 3;
  full.copies = 2;
  EXPECT_EQ(json(unread_file()),
            R"({"id":7,"path":"/docs/a.txt","size":12,"kind":"Text","created":null,)"
            R"("modified":1700000000,"hash":null,"state":"Ok","extract":null,"title":null,)"
            R"("pages":null,"copies":1})");
  EXPECT_EQ(json(full), R"({"id":7,"path":"/docs/a.txt","size":12,"kind":"OdSheet","created":-5,)"
                        R"("modified":1700000000,"hash":")" +
                            std::string(64, 'a') +
                            R"(","state":"NotDownloaded","extract":"TooLarge","title":"Title",)"
                            R"("pages":3,"copies":2})");
}

TEST(JsonForms, RecordsAndLists) {
  index::SearchHit by_name{unread_file(), ""};
  // A hex escape takes in as many hex digits as follow it. It ends here because i and the space
  // are none; a word starting with a to f would be swallowed into the mark.
  index::SearchHit by_text{unread_file(), "an \x01invoice\x02 here"};
  // The state holds the undo label first and the redo label second: with nothing left to undo it
  // becomes "undo":null, and the undone step is offered as the redo.
  index::UndoResult undone{"undone",
                           "Tagged 2 documents as Tax",
                           true,
                           {"tags", "file_tags"},
                           index::UndoState{std::nullopt, "Tagged 2 documents as Tax"}};
  // Day 9 stands before day 1 and must stay there: the lists are written in the order given. The
  // counts agree, 2 + 1 = 3 for the month and the year.
  index::DateYear year{2024, 3, {index::DateMonth{3, 3, {{9, 2}, {1, 1}}}}};
  index::FolderRoot root{4, "/docs", 2, {index::FolderNode{"a", "/docs/a", 2, {}}}};
  // The survey is a nested record here, but its five values land beside path, name and cloud, with
  // no object of their own.
  FolderSuggestion suggestion{"/home/u/Documents", "Documents", false,
                              index::Survey{12, 1, 2048, false, false}};
  std::vector<std::pair<index::DocKind, std::uint32_t>> kinds = {{index::DocKind::Pdf, 12},
                                                                 {index::DocKind::Word, 3}};
  std::vector<std::pair<std::int64_t, std::uint32_t>> tags = {{5, 1}};
  // Each result is already text, so records of different types fit in one table. The conversions
  // therefore run while the table is built, before the loop names a case.
  struct Case {
    const char* name;
    std::string got;
    std::string expected;
  };
  // The two hit cases compare only the tail from the last key starting with s. Size and state come
  // earlier, so that key is snippet as long as no later key starts with s. The integer cases sit
  // at the ends of the signed and unsigned 64-bit ranges; the largest unsigned value would not fit
  // a signed one.
  const Case cases[] = {
      {"a hit by name has an empty snippet", json(by_name).substr(json(by_name).rfind(",\"s")),
       R"(,"snippet":""})"},
      {"marks are escaped", json(by_text).substr(json(by_text).rfind(",\"s")),
       R"(,"snippet":"an \u0001invoice\u0002 here"})"},
      {"undo result with its state", json(undone),
       R"({"what":"undone","label":"Tagged 2 documents as Tax","note":true,)"
       R"("tables":["tags","file_tags"],"state":{"undo":null,"redo":"Tagged 2 documents as Tax"}})"},
      {"no step is null", json(std::optional<index::UndoResult>()), "null"},
      {"tag count", json(index::TagCount{3, "Tax", 1}), R"({"id":3,"name":"Tax","count":1})"},
      {"date tree", json(std::vector<index::DateYear>{year}),
       R"([{"year":2024,"count":3,"months":[{"month":3,"count":3,"days":)"
       R"([{"day":9,"count":2},{"day":1,"count":1}]}]}])"},
      {"folder tree", json(std::vector<index::FolderRoot>{root}),
       R"([{"folderId":4,"path":"/docs","count":2,"children":)"
       R"([{"name":"a","path":"/docs/a","count":2,"children":[]}]}])"},
      {"an empty list", json(std::vector<index::FileRow>{}), "[]"},
      {"a suggestion is one flat object", json(suggestion),
       R"({"path":"/home/u/Documents","name":"Documents","cloud":false,"documents":12,)"
       R"("onlineOnly":1,"onlineOnlyBytes":2048,"capped":false,"unreadable":false})"},
      {"kind counts are pairs", json(kinds), R"([["Pdf",12],["Word",3]])"},
      {"tag counts are pairs", json(tags), "[[5,1]]"},
      {"duplicate group", json(index::DupGroup{"ab", {}, 7}),
       R"({"hash":"ab","files":[],"suggestedKeeper":7})"},
      {"a fresh activity", json(Activity{}),
       R"({"scanning":0,"readDone":0,"readTotal":0,"error":null})"},
      {"library folder", json(LibraryFolder{1, "/docs", true, 40, false}),
       R"({"id":1,"path":"/docs","fetchCloud":true,"files":40,"unavailable":false})"},
      {"category count", json(CategoryCount{"invoice", "Invoice", 2}),
       R"({"id":"invoice","name":"Invoice","count":2})"},
      {"cloud status", json(CloudStatus{9, "OneDrive", true, false}),
       R"({"id":9,"provider":"OneDrive","onlineOnly":true,"canFree":false})"},
      {"free result", json(FreeResult{2, 1, std::nullopt}),
       R"({"freed":2,"skipped":1,"problem":null})"},
      {"build info", json(BuildInfo{"f7b92d4", true}), R"({"commit":"f7b92d4","modified":true})"},
      {"a command without a result", json(nullptr), "null"},
      {"an id", json(std::int64_t{-9223372036854775807 - 1}), "-9223372036854775808"},
      {"the largest size", json(std::uint64_t{18446744073709551615u}), "18446744073709551615"},
      {"a zero", json(std::uint32_t{0}), "0"},
      {"a string or null", json(std::optional<std::string>("x")), R"("x")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.got, c.expected);
  }
}

TEST(JsonForms, StringsAreEscapedAndKeptAsUtf8) {
  EXPECT_EQ(json(std::string("q\"b\\s\n\t\r\b\f\x1f é €")), R"("q\"b\\s\n\t\r\b\f\u001f é €")");
}

TEST(JsonForms, AKeyThatNeedsEscapingIsEscaped) {
  JsonWriter w;
  w.begin_object();
  w.key("plain");
  w.integer(-1);
  w.key("q\"b\\s");
  w.null();
  w.end_object();
  // The calls above pass no commas or colons, so the writer places them itself. Finishing consumes
  // the writer, hence the move, and w is not used afterwards.
  EXPECT_EQ(std::move(w).finish().value(), R"({"plain":-1,"q\"b\\s":null})");
}

TEST(JsonForms, APathThatIsNotUtf8FailsTheWholeAnswer) {
  index::FileRow row = unread_file();
  row.path = "/docs/\xff.txt";
  // The sound row comes first, so its text must not survive as a partial answer when the second
  // row fails.
  auto text = to_json(std::vector<index::FileRow>{unread_file(), row});
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error(), "path contains invalid UTF-8 characters");
  // Overlong forms and surrogates are not UTF-8 either.
  for (const char* bad : {"\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xe2\x82"}) {
    // In turn: an overlong slash, the surrogate U+D800, U+110000 just past the last code point,
    // and the first two of the euro sign's three bytes.
    row.path = bad;
    EXPECT_FALSE(to_json(row)) << bad;
  }
}

TEST(JsonForms, ACommandErrorIsAnObjectWithItsMessage) {
  EXPECT_EQ(cmd_error_json(CmdError{"That tag no longer exists."}),
            R"({"message":"That tag no longer exists."})");
  // A database error gains a sentence in front of its detail, while a message given directly, as
  // above, is kept word for word.
  EXPECT_EQ(cmd_error_json(CmdError::from(AppError::database("disk I/O error"))),
            R"({"message":"The library could not be used: disk I/O error"})");
}

} // namespace
} // namespace vemra::app
