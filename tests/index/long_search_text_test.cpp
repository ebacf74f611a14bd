// A search text of any length, read as the search reads it: the first 64 terms of 256 characters
// at most, through the search, the listing, the counts and the trees of a real library file.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "browse_fixture.h"
#include "index/date_tree.h"
#include "index/facets.h"
#include "index/file_rows.h"
#include "index/folder_tree.h"
#include "index/search.h"
#include "index/search_terms.h"
#include "support/repeated_text.h"

namespace vemra::index {
namespace {

using test::repeated;

// `piece` repeated until the text holds at least `bytes` bytes.
std::string filled(std::string_view piece, std::size_t bytes) {
  return repeated(piece, (bytes + piece.size() - 1) / piece.size());
}

constexpr std::size_t kTenMegabytes = 10 * 1024 * 1024;

class LongSearchText : public ::testing::Test {
protected:
  void SetUp() override {
    const std::int64_t folder = lib.add_folder("/s");
    const std::int64_t sub = lib.add_folder("/t");
    const std::int64_t ret =
        lib.add_file(folder, {.path = "/s/returns/tax_return_2023.pdf",
                              .modified = 1'700'000'000,
                              .text = "Summary of the annual tax return with deductions."});
    const std::int64_t letter =
        lib.add_file(sub, {.path = "/t/letter.docx",
                           .kind = "word",
                           .modified = 1'710'000'000,
                           .text = "We write with regard to your tax assessment and return."});
    lib.add_file(folder, {.path = "/s/" + repeated("q", 200) + ".md",
                          .kind = "markdown",
                          .modified = 1'720'000'000,
                          .text = "a long token " + repeated("q", 300) + " stands here"});
    lib.add_file(folder, {.path = "/s/garden.txt", .kind = "text", .text = "unrelated gardening"});
    lib.tag_file(ret, lib.add_tag("tax"));
    lib.add_category(letter, "letter");
  }

  test::BrowseLibrary lib;
};

struct Case {
  const char* name;
  std::string text;
  std::string short_text; // what the search reads of it, typed by hand
};

// Before the bound a text of a thousand words or more, or one word of 50,000 characters, failed
// every browse call with "Expression tree is too large (maximum depth 1000)" or "LIKE or GLOB
// pattern too complex", and the search of such a text ran for minutes (a pasted 10 MB text never
// answered); the 65th term and the 257th character of a term were searched for too.
TEST_F(LongSearchText, AnswersAsTheTermsItReads) {
  const std::vector<Case> cases = {
      {"10 MB of pasted words", filled("tax return ", kTenMegabytes) + " nowhere",
       repeated("tax return ", 32)},
      {"10,000 words", repeated("return tax ", 5'000) + "nowhere", repeated("return tax ", 32)},
      {"the 65th term is ignored", repeated("tax ", 64) + "nowhere", repeated("tax ", 64)},
      {"one word of 50,000 characters", repeated("q", 50'000), repeated("q", 256)},
      {"the 257th character is ignored", repeated("q", 256) + "zzz", repeated("q", 256)},
      {"a phrase of 10 MB", "\"tax return" + filled(" ", kTenMegabytes) + "nowhere\"",
       "\"tax return" + repeated(" ", 246)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Query long_query;
    long_query.text = c.text;
    Query short_query;
    short_query.text = c.short_text;

    for (Sort sort : {Sort::Relevance, Sort::NameAz}) {
      long_query.sort = short_query.sort = sort;
      auto got = search_documents(lib.library(), long_query, 50);
      ASSERT_TRUE(got) << got.error().text;
      auto want = search_documents(lib.library(), short_query, 50);
      ASSERT_TRUE(want) << want.error().text;
      EXPECT_EQ(*got, *want);
    }
    long_query.sort = short_query.sort = Sort::PathAz;

    auto listed = query_files(lib.library(), long_query);
    ASSERT_TRUE(listed) << listed.error().text;
    EXPECT_FALSE(listed->empty());
    EXPECT_EQ(*listed, *query_files(lib.library(), short_query));

    auto kinds = kind_counts(lib.library(), long_query);
    ASSERT_TRUE(kinds) << kinds.error().text;
    EXPECT_EQ(*kinds, *kind_counts(lib.library(), short_query));
    auto tags = tag_file_counts(lib.library(), long_query);
    ASSERT_TRUE(tags) << tags.error().text;
    EXPECT_EQ(*tags, *tag_file_counts(lib.library(), short_query));
    auto categories = category_counts(lib.library(), long_query);
    ASSERT_TRUE(categories) << categories.error().text;
    EXPECT_EQ(*categories, *category_counts(lib.library(), short_query));
    auto dates = build_date_tree(lib.library(), long_query);
    ASSERT_TRUE(dates) << dates.error().text;
    EXPECT_EQ(*dates, *build_date_tree(lib.library(), short_query));
    auto folders = build_folder_tree(lib.library(), long_query);
    ASSERT_TRUE(folders) << folders.error().text;
    EXPECT_EQ(*folders, *build_folder_tree(lib.library(), short_query));
  }
}

// The ignored rest of a text changes nothing: the hits of the cut texts are the files they name.
TEST_F(LongSearchText, TheReadTermsFindTheirFiles) {
  Query q;
  q.sort = Sort::PathAz;
  q.text = filled("tax return ", kTenMegabytes) + " nowhere";
  auto hits = search_documents(lib.library(), q, 50);
  ASSERT_TRUE(hits) << hits.error().text;
  ASSERT_EQ(hits->size(), 2u);
  EXPECT_EQ((*hits)[0].file.path, "/s/returns/tax_return_2023.pdf");
  EXPECT_EQ((*hits)[1].file.path, "/t/letter.docx");

  q.text = repeated("q", 50'000);
  hits = search_documents(lib.library(), q, 50);
  ASSERT_TRUE(hits) << hits.error().text;
  ASSERT_EQ(hits->size(), 1u);
  EXPECT_NE((*hits)[0].snippet.find("\x01" + repeated("q", 300) + "\x02"), std::string::npos);
}

// A text of more than a few terms is first matched by its longest terms alone (a pasted page of
// common words cost seconds though its rare words matched nothing together). What it finds must
// stay what the whole expression finds: a probe that matches does not stand in for the text.
TEST_F(LongSearchText, ALongTextFindsWhatItsWholeExpressionFinds) {
  struct Probe {
    const char* name;
    std::string text;
    std::vector<std::string> paths; // the hits, in path order
    bool by_name;                   // found by the name alone (an empty snippet)
  };
  const std::vector<Probe> cases = {
      {"the longest terms match, a short one does not",
       "deductions summary annual return the of tax with xy",
       {},
       false},
      {"every term matches",
       "deductions summary annual return the of tax with tax",
       {"/s/returns/tax_return_2023.pdf"},
       false},
      {"the longest terms match no text, the name holds every term",
       "eturn ax_re 2023 tax return ret urn _20 pdf",
       {"/s/returns/tax_return_2023.pdf"},
       true},
      {"nothing matches", "deductions summary annual nowhere the of tax with return", {}, false},
  };
  for (const Probe& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_GT(read_search_terms(c.text).size(), kProbeAboveTerms);
    Query q;
    q.text = c.text;
    q.sort = Sort::PathAz;
    auto hits = search_documents(lib.library(), q, 50);
    ASSERT_TRUE(hits) << hits.error().text;
    std::vector<std::string> paths;
    for (const SearchHit& hit : *hits) {
      paths.push_back(hit.file.path);
      EXPECT_EQ(hit.snippet.empty(), c.by_name) << hit.snippet;
    }
    EXPECT_EQ(paths, c.paths);
    auto listed = query_files(lib.library(), q);
    ASSERT_TRUE(listed) << listed.error().text;
    std::vector<std::string> listed_paths;
    for (const FileRow& row : *listed)
      listed_paths.push_back(row.path);
    EXPECT_EQ(listed_paths, c.paths);
  }
}

} // namespace
} // namespace vemra::index
