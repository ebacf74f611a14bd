// The category table, the text given to the model, the prototypes and the scoring rule.
#include "analysis/categories.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "analysis/fake_embedder.h"

namespace vemra::analysis {
namespace {

// Checks the steps between a document's text and its categories, with no database and no real
// model: the category table, the trimming and cutting of text, the prototypes built from the
// table's examples, and the scoring against them. The table's order matters throughout, since
// prototypes are made in it and equal scores fall back on it. Scoring is tested with hand-made
// vectors whose cosines are known, and the prototypes with a fake embedder that records its calls.
TEST(Categories, TheTableHoldsNineCategoriesInOrder) {
  const char* keys[] = {"invoice", "receipt",   "letter", "contract", "tax",
                        "medical", "insurance", "manual", "cv"};
  const char* labels[] = {"Invoice", "Receipt",   "Letter", "Contract", "Tax",
                          "Medical", "Insurance", "Manual", "CV"};
  // The loop runs to the table's size, so both lists above must grow with the table.
  for (std::size_t i = 0; i < kCategories.size(); ++i) {
    EXPECT_EQ(kCategories[i].key, keys[i]);
    EXPECT_EQ(kCategories[i].label, labels[i]);
    for (std::string_view example : kCategories[i].examples)
      EXPECT_FALSE(example.empty());
  }
  // Accented text is compared whole, which catches an example damaged by a wrong source encoding.
  EXPECT_EQ(kCategories[0].examples[2],
            "Facture: numéro de facture, montant à payer, TVA, date d'échéance.");
  EXPECT_EQ(
      kCategories[8].examples[1],
      "Résumé of a job applicant: employment history, qualifications, key skills, interests.");
}

TEST(Categories, LabelsAreFoundByTheExactKey) {
  EXPECT_EQ(category_label("invoice"), std::optional<std::string_view>("Invoice"));
  EXPECT_EQ(category_label("cv"), std::optional<std::string_view>("CV"));
  // The lookup is case-sensitive: the label's spelling does not find the key.
  EXPECT_EQ(category_label("Invoice"), std::nullopt);
  EXPECT_EQ(category_label("unknown"), std::nullopt);
  EXPECT_EQ(category_label(""), std::nullopt);
}

TEST(Categories, TextForTheModel) {
  std::string long_text(5000, 'x');
  std::string astral;
  // 2100 characters of four UTF-8 bytes each, just over the limit of 2000. A cut that counted
  // bytes or UTF-16 units would keep too few.
  for (int i = 0; i < 2100; ++i)
    astral += "\xF0\x9D\x90\x80"; // U+1D400, a letter outside the BMP
  // An empty expected value means there is nothing worth embedding. The search for a letter or
  // digit covers the whole text, not just the part kept: 2500 dots and an "a" still give 2000
  // dots.
  struct Case {
    const char* name;
    std::string text;
    std::optional<std::string> expected;
  } cases[] = {
      {"empty", "", std::nullopt},
      {"spaces, punctuation and symbols only", " \t.,;!?-+= \xE2\x82\xAC \xC2\xA0", std::nullopt},
      {"a word between spaces", "  word \n", "word"},
      {"a digit counts", " 42 ", "42"},
      {"a superscript digit counts (No)", "\xC2\xB2", "\xC2\xB2"},
      {"a Roman numeral counts (Nl)", "\xE2\x85\xA0", "\xE2\x85\xA0"},
      {"no-break spaces are trimmed",
       "\xC2\xA0"
       "a"
       "\xE2\x80\x83",
       "a"},
      {"5000 characters keep their first 2000", long_text, std::string(2000, 'x')},
      {"astral characters count one each", astral, astral.substr(0, 2000 * 4)},
      {"a letter after the cut still counts", std::string(2500, '.') + "a", std::string(2000, '.')},
  };
  for (const Case& c : cases)
    EXPECT_EQ(text_for_model(c.text), c.expected) << c.name;
}

// Prototype vectors that make exact cosines: the document vector (1, 0, ...) against a unit
// prototype (s, sqrt(1 - s^2)) scores s.
std::vector<Prototype> prototypes_with(const std::map<std::string, float>& scores) {
  std::vector<Prototype> out;
  for (const Category& c : kCategories) {
    auto it = scores.find(std::string(c.key));
    // A category not named gets 0, a prototype at right angles to the document, so it stays under
    // the threshold.
    const float s = it == scores.end() ? 0.0f : it->second;
    // For 0.6 this gives (0.6, 0.8), which has length 1, so its cosine with (1, 0) is its first
    // element.
    out.push_back(Prototype{{s, std::sqrt(1.0f - s * s)}, c.key});
  }
  return out;
}

TEST(Categories, ScoringKeepsTheBestAndThoseClose) {
  using S = std::vector<CategoryScore>;
  // The best score must reach 0.4, and others are kept if they lie within 0.15 of it. With 0.62
  // the limit is 0.47, so 0.50 stays and 0.45 goes; with 0.80 it is 0.65, so 0.60 goes.
  struct Case {
    const char* name;
    std::map<std::string, float> scores;
    S expected;
  } cases[] = {
      {"best below 0.4", {{"invoice", 0.39f}}, {}},
      {"0.62, 0.50, 0.45: letter is below 0.47",
       {{"invoice", 0.62f}, {"receipt", 0.50f}, {"letter", 0.45f}},
       {{"invoice", 0.62f}, {"receipt", 0.50f}}},
      {"0.80 and 0.60: only the best",
       {{"contract", 0.80f}, {"letter", 0.60f}},
       {{"contract", 0.80f}}},
      {"equal scores keep table order",
       {{"receipt", 0.55f}, {"invoice", 0.55f}},
       {{"invoice", 0.55f}, {"receipt", 0.55f}}},
      {"sorted by score, not table order",
       {{"cv", 0.9f}, {"tax", 0.85f}},
       {{"cv", 0.9f}, {"tax", 0.85f}}},
      {"exactly 0.4 is kept", {{"manual", 0.4f}}, {{"manual", 0.4f}}},
  };
  const float doc[] = {1.0f, 0.0f};
  // Prototypes are built in table order whatever order a case lists its scores in, which is what
  // makes the tie case meaningful.
  for (const Case& c : cases) {
    auto got = score_categories(doc, prototypes_with(c.scores));
    // Stops the test on a wrong count, because the loop below indexes both lists.
    ASSERT_EQ(got.size(), c.expected.size()) << c.name;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].key, c.expected[i].key) << c.name;
      // The score is computed again from the vectors, so it can differ from the given number by
      // rounding.
      EXPECT_NEAR(got[i].score, c.expected[i].score, 1e-6) << c.name;
    }
  }
}

TEST(Categories, VectorsThatCannotBeComparedScoreNothing) {
  // A vector of length zero has no direction, and its cosine would divide by zero.
  const float zeros[] = {0.0f, 0.0f};
  EXPECT_TRUE(score_categories(zeros, prototypes_with({{"invoice", 0.9f}})).empty());
  EXPECT_TRUE(
      score_categories(std::span<const float>(), prototypes_with({{"invoice", 0.9f}})).empty());
  // One NaN spoils the whole sum, so no category may come out of it.
  const float nan[] = {std::nanf(""), 1.0f};
  EXPECT_TRUE(score_categories(nan, prototypes_with({{"invoice", 0.9f}})).empty());
  // Lengths differ: the shorter one counts.
  const float longer[] = {1.0f, 0.0f, 5.0f};
  // Over the one shared element the cosine is 1. If the document's length were taken over all
  // three elements, it would be 1 / sqrt(26), about 0.2, and "tax" would fall below the threshold.
  std::vector<Prototype> protos = {Prototype{{1.0f}, "tax"}};
  auto got = score_categories(longer, protos);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_FLOAT_EQ(got[0].score, 1.0f);
}

TEST(Categories, PrototypesAreTheNormalisedSumsOfTheExamples) {
  test::FakeEmbedder embedder;
  auto prototypes = category_prototypes(embedder);
  ASSERT_TRUE(prototypes.has_value()) << prototypes.error();
  ASSERT_EQ(prototypes->size(), 9u);
  // Nine categories with four examples each, embedded one at a time. The first and last calls
  // below pin the order: category by category, examples in table order.
  EXPECT_EQ(embedder.calls.size(), 36u);
  EXPECT_EQ(embedder.calls[0], kCategories[0].examples[0]);
  EXPECT_EQ(embedder.calls[35], kCategories[8].examples[3]);
  for (std::size_t i = 0; i < 9; ++i) {
    const Prototype& p = (*prototypes)[i];
    EXPECT_EQ(p.key, kCategories[i].key);
    // Works out the expected prototype independently from the fake's vectors. The sum is not
    // divided by the number of examples, as scaling to unit length cancels that factor.
    std::vector<float> sum(test::FakeEmbedder::kDims, 0.0f);
    for (std::string_view example : kCategories[i].examples) {
      auto v = test::FakeEmbedder::vector_of(example);
      for (std::size_t d = 0; d < sum.size(); ++d)
        sum[d] += v[d];
    }
    float squares = 0;
    for (float v : sum)
      squares += v * v;
    for (std::size_t d = 0; d < sum.size(); ++d)
      EXPECT_NEAR(p.vector[d], sum[d] / std::sqrt(squares), 1e-6);
  }
}

TEST(Categories, AnEmbeddingErrorEndsThePrototypes) {
  test::FakeEmbedder embedder;
  // The third example of the fourth category, so the failure comes after whole categories have
  // succeeded. No partial list may be returned.
  embedder.fail_on = std::string(kCategories[3].examples[2]);
  auto prototypes = category_prototypes(embedder);
  ASSERT_FALSE(prototypes.has_value());
  // The embedder's message is passed on unchanged.
  EXPECT_EQ(prototypes.error(), "the text could not be embedded");
}

} // namespace
} // namespace vemra::analysis
