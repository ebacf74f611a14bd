// The kind, tag and category counts: each leaves out its own facet and applies every other filter.
#include "index/facets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "browse_fixture.h"

namespace vemra::index {
namespace {

using KindCounts = std::vector<std::pair<DocKind, std::uint32_t>>;
using TagCounts = std::vector<std::pair<std::int64_t, std::uint32_t>>;
using CategoryCounts = std::vector<std::pair<std::string, std::uint32_t>>;

// Three PDFs and two Markdown files; tags "red" (p1, p2, m1), "blue" (p1) and an automatic tag on
// p3; categories invoice (p1, m1) and letter (m2).
class Facets : public ::testing::Test {
protected:
  void SetUp() override {
    const std::int64_t folder = lib.add_folder("/f");
    // Only p1 gets a text, and files added without a kind count as PDFs in the tests below.
    p1 = lib.add_file(folder, {.path = "/f/p1.pdf", .text = "quarterly invoice"});
    p2 = lib.add_file(folder, {.path = "/f/p2.pdf"});
    p3 = lib.add_file(folder, {.path = "/f/p3.pdf"});
    m1 = lib.add_file(folder, {.path = "/f/m1.md", .kind = "markdown"});
    m2 = lib.add_file(folder, {.path = "/f/m2.md", .kind = "markdown"});
    // The expected lists put red before blue, and the tags helper sorts by id, so red has to be
    // added first.
    red = lib.add_tag("red");
    blue = lib.add_tag("blue");
    machine = lib.add_tag("machine", true);
    lib.tag_file(p1, red);
    lib.tag_file(p2, red);
    lib.tag_file(m1, red);
    lib.tag_file(p1, blue);
    lib.tag_file(p3, machine);
    lib.add_category(p1, "invoice");
    lib.add_category(m1, "invoice");
    lib.add_category(m2, "letter");
  }

  // Returns the counts in the order received, unlike the two helpers below, because the order of
  // kinds is itself tested. On an error the test is marked failed and goes on with an empty list.
  KindCounts kinds(const Query& q) {
    auto got = kind_counts(lib.library(), q);
    EXPECT_TRUE(got) << got.error().text;
    return got ? *got : KindCounts{};
  }
  TagCounts tags(const Query& q) {
    auto got = tag_file_counts(lib.library(), q);
    EXPECT_TRUE(got) << got.error().text;
    TagCounts out = got ? *got : TagCounts{};
    // Sorted by tag id so that the comparison does not depend on the order of the result.
    std::sort(out.begin(), out.end());
    return out;
  }
  CategoryCounts categories(const Query& q) {
    auto got = category_counts(lib.library(), q);
    EXPECT_TRUE(got) << got.error().text;
    CategoryCounts out = got ? *got : CategoryCounts{};
    std::sort(out.begin(), out.end());
    return out;
  }

  test::BrowseLibrary lib;
  std::int64_t p1 = 0, p2 = 0, p3 = 0, m1 = 0, m2 = 0, red = 0, blue = 0, machine = 0;
};

TEST_F(Facets, WholeLibrary) {
  EXPECT_EQ(kinds(Query{}), (KindCounts{{DocKind::Pdf, 3}, {DocKind::Markdown, 2}}));
  // The automatic tag on p3 is missing from the counts: only tags given by hand are listed.
  EXPECT_EQ(tags(Query{}), (TagCounts{{red, 3}, {blue, 1}}));
  EXPECT_EQ(categories(Query{}), (CategoryCounts{{"invoice", 2}, {"letter", 1}}));
}

TEST_F(Facets, KindsFilterAppliesToAllButTheKindCounts) {
  Query q;
  q.kinds = {DocKind::Pdf};
  // Markdown stays at 2 although the filter excludes it, so the other choices remain visible with
  // their counts.
  EXPECT_EQ(kinds(q), (KindCounts{{DocKind::Pdf, 3}, {DocKind::Markdown, 2}}));
  // Red falls from 3 to 2 because m1 is Markdown; blue is on p1 only and stays at 1.
  EXPECT_EQ(tags(q), (TagCounts{{red, 2}, {blue, 1}}));
  EXPECT_EQ(categories(q), (CategoryCounts{{"invoice", 1}}));
}

TEST_F(Facets, TagFilterAppliesToAllButTheTagCounts) {
  Query q;
  q.tag = blue;
  EXPECT_EQ(tags(q), (TagCounts{{red, 3}, {blue, 1}}));
  // Only p1 is tagged blue. Markdown has no match left and is absent, not listed with 0.
  EXPECT_EQ(kinds(q), (KindCounts{{DocKind::Pdf, 1}}));
  EXPECT_EQ(categories(q), (CategoryCounts{{"invoice", 1}}));
}

TEST_F(Facets, CategoryFilterAppliesToAllButTheCategoryCounts) {
  Query q;
  q.auto_category = "letter";
  EXPECT_EQ(categories(q), (CategoryCounts{{"invoice", 2}, {"letter", 1}}));
  EXPECT_EQ(kinds(q), (KindCounts{{DocKind::Markdown, 1}}));
  // The one letter, m2, has no tag, so the list is empty.
  EXPECT_EQ(tags(q), TagCounts{});
}

TEST_F(Facets, KindsComeInTheFixedOrder) {
  // A library of its own, as the five files of the fixture would add to the counts.
  test::BrowseLibrary all;
  const std::int64_t folder = all.add_folder("/k");
  // Inserted in reverse of the listed order, plus a stored word that decodes to Other.
  const std::vector<std::string> words = {"rtf",     "markdown", "text",       "odpres",
                                          "odsheet", "odtext",   "powerpoint", "excel",
                                          "word",    "pdf",      "other",      "PDF"};
  for (std::size_t i = 0; i < words.size(); ++i) {
    all.add_file(folder, {.path = "/k/" + std::to_string(i), .kind = words[i]});
  }
  auto got = kind_counts(all.library(), Query{});
  ASSERT_TRUE(got) << got.error().text;
  // Twelve files give ten entries: "other" and the upper-case "PDF" both count as Other, which is
  // not listed, and Pdf stays at 1. With every count equal, the order cannot come from the
  // numbers.
  const KindCounts expected = {
      {DocKind::Pdf, 1},      {DocKind::Word, 1},    {DocKind::Excel, 1},  {DocKind::PowerPoint, 1},
      {DocKind::OdText, 1},   {DocKind::OdSheet, 1}, {DocKind::OdPres, 1}, {DocKind::Text, 1},
      {DocKind::Markdown, 1}, {DocKind::Rtf, 1}};
  EXPECT_EQ(*got, expected);
}

TEST_F(Facets, TextWithoutATermCountsNothing) {
  Query q;
  // Only punctuation, so no word to search for. This must match nothing, whereas an empty text, as
  // in the whole-library test, does not filter at all.
  q.text = "-- \"\"";
  EXPECT_EQ(kinds(q), KindCounts{});
  EXPECT_EQ(tags(q), TagCounts{});
  EXPECT_EQ(categories(q), CategoryCounts{});
}

TEST_F(Facets, SearchTextNarrowsEveryCount) {
  Query q;
  // Found in the text of p1 only. The category "invoice" on m1 is not searched, so m1 drops out,
  // and the text narrows all three lists since it is no facet's own filter.
  q.text = "invoice";
  EXPECT_EQ(kinds(q), (KindCounts{{DocKind::Pdf, 1}}));
  EXPECT_EQ(tags(q), (TagCounts{{red, 1}, {blue, 1}}));
  EXPECT_EQ(categories(q), (CategoryCounts{{"invoice", 1}}));
}

} // namespace
} // namespace vemra::index
