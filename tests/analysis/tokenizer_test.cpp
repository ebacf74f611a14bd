// The tokenizer on the committed tiny word list (tests/fixtures/analysis/make_models.py): ids
// worked out by hand from its piece scores, the character map, truncation, and word lists it
// refuses.
#include "analysis/tokenizer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "analysis/https_server.h"
#include "analysis/precompiled_charsmap.h"

namespace vemra::analysis {
namespace {

using Ids = std::vector<std::uint32_t>;

std::string fixture_text(const std::string& name) {
  std::ifstream in(test::analysis_fixture(name), std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Throws because ASSERT macros need a function that returns void; GoogleTest reports the exception
// as a failure of the calling test.
Tokenizer tiny() {
  auto t = Tokenizer::from_file(test::analysis_fixture("tokenizer.json"));
  if (!t)
    throw std::runtime_error(t.error());
  return std::move(*t);
}

TEST(Tokenizer, EncodesTextIntoTheIdsWorkedOutByHand) {
  const Tokenizer t = tiny();
  // Ids 0 and 2 are the special tokens put around the text, 3 is the unknown piece and 4 a word
  // marker standing alone. So "ax yz" gives 5 for the marker with "a", 3 for "x", 4 for the next
  // word's marker and a single 3 for the run "yz". After "<s>" inside a text a new word begins,
  // hence the 4 before "b" in that case.
  struct Case {
    const char* name;
    std::string text;
    Ids ids;
  } cases[] = {
      {"empty text: the special tokens alone", "", {0, 2}},
      {"one piece beats its parts (-2.0 > -3.5)", "ab", {0, 7, 2}},
      {"a split beats the whole word (-2.5 > -4.5 > -5.0)", "abc", {0, 5, 9, 2}},
      {"words start at spaces", "the cats", {0, 12, 13, 14, 2}},
      {"leading spaces become a word marker of their own", " ab", {0, 7, 2}},
      {"unknown characters; a run of them is one unknown piece", "ax yz", {0, 5, 3, 4, 3, 2}},
      {"the ligature fi is mapped to f and i", "\xEF\xAC\x81", {0, 17, 2}},
      {"full-width a is mapped to a",
       "\xEF\xBD\x81"
       "b",
       {0, 7, 2}},
      {"a zero-width space is dropped",
       "a\xE2\x80\x8B"
       "b",
       {0, 7, 2}},
      {"e and a combining acute: the longer key wins", "e\xCC\x81", {0, 18, 2}},
      {"e alone is not mapped", "e", {0, 4, 3, 2}},
      {"a tab becomes a space", "a\tb", {0, 5, 4, 6, 2}},
      {"runs of spaces become one", "a    b", {0, 5, 4, 6, 2}},
      {"a special token in the text is matched as it stands", "a<s>b", {0, 5, 0, 4, 6, 2}},
      {"bytes that are not UTF-8 are unknown", "a\xFF", {0, 5, 3, 2}},
  };
  for (const Case& c : cases) {
    auto encoded = t.encode(c.text);
    ASSERT_TRUE(encoded.has_value()) << c.name << ": " << encoded.error();
    EXPECT_EQ(encoded->ids, c.ids) << c.name;
    // The mask is as long as the ids and holds ones throughout, as nothing is padded. The round
    // brackets matter: Ids{n, 1} would be a list of two numbers.
    EXPECT_EQ(encoded->attention_mask, Ids(c.ids.size(), 1)) << c.name;
  }
}

TEST(Tokenizer, TruncationKeepsTheFirstTokensAndTheSpecialOnes) {
  Tokenizer t = tiny();
  // The limit includes the two special tokens, which leaves 254 places for the text.
  ASSERT_TRUE(t.set_truncation(256).has_value());
  std::string text;
  // 254 times "a", one token each, fill those places exactly; the 46 times "the" after them have
  // to be cut.
  for (int i = 0; i < 300; ++i)
    text += i < 254 ? "a " : "the ";
  auto encoded = t.encode(text);
  ASSERT_TRUE(encoded.has_value());
  ASSERT_EQ(encoded->ids.size(), 256u);
  // Index 0 is the opening token, 1 to 254 are the words, and 255 is the closing token, which is
  // kept although the text was cut before it.
  EXPECT_EQ(encoded->ids.front(), 0u);
  EXPECT_EQ(encoded->ids[254], 5u); // the 254th "a"; no "the" survives
  EXPECT_EQ(encoded->ids.back(), 2u);

  // A text below the limit comes out as it would without one, neither cut nor padded to 256.
  auto short_text = t.encode("the cats");
  ASSERT_TRUE(short_text.has_value());
  EXPECT_EQ(short_text->ids, (Ids{0, 12, 13, 14, 2}));

  EXPECT_FALSE(t.set_truncation(1).has_value()); // two special tokens cannot fit in one
}

// Parses the fixture anew on each call, so the changes of one case do not reach the next.
nlohmann::json tiny_json() {
  return nlohmann::json::parse(fixture_text("tokenizer.json"));
}

TEST(Tokenizer, OtherFormsOfTheSameKind) {
  // Each case alters one part of the tiny word list and encodes a text whose ids show the effect.
  // Unchanged, "ab" gives 0, 7, 2, where 7 is the piece with the word marker; without the prefix
  // it splits into 11 and 6, "a" and "b" with no marker.
  struct Case {
    const char* name;
    std::function<void(nlohmann::json&)> change;
    std::string text;
    Ids ids;
  } cases[] = {
      {"no normaliser",
       [](nlohmann::json& j) { j["normalizer"] = nullptr; },
       "\xEF\xAC\x81",
       {0, 4, 3, 2}},
      {"no prefix space",
       [](nlohmann::json& j) { j["pre_tokenizer"]["prepend_scheme"] = "never"; },
       "ab",
       {0, 11, 6, 2}},
      {"older prefix flag",
       [](nlohmann::json& j) {
         // The newer key is removed first, so the result can come only from the older flag.
         j["pre_tokenizer"].erase("prepend_scheme");
         j["pre_tokenizer"]["add_prefix_space"] = false;
       },
       "ab",
       {0, 11, 6, 2}},
      {"no post-processor", [](nlohmann::json& j) { j["post_processor"] = nullptr; }, "ab", {7}},
      {"the Roberta post-processor",
       [](nlohmann::json& j) {
         // In nlohmann::json a braced list of pairs that start with a string becomes an object,
         // while {"</s>", 2} becomes an array of token and id.
         j["post_processor"] = {
             {"type", "RobertaProcessing"}, {"sep", {"</s>", 2}}, {"cls", {"<s>", 0}}};
       },
       "ab",
       {0, 7, 2}},
      {"a literal replacement",
       [](nlohmann::json& j) {
         // The double braces around "String" make an object; single ones would make an array of
         // two strings. The replacement turns "ax" into "ab", hence id 7.
         j["normalizer"] = {{"type", "Replace"}, {"pattern", {{"String", "x"}}}, {"content", "b"}};
       },
       "ax",
       {0, 7, 2}},
  };
  for (const Case& c : cases) {
    nlohmann::json j = tiny_json();
    c.change(j);
    auto t = Tokenizer::from_json(j.dump());
    ASSERT_TRUE(t.has_value()) << c.name << ": " << t.error();
    auto encoded = t->encode(c.text);
    ASSERT_TRUE(encoded.has_value()) << c.name;
    EXPECT_EQ(encoded->ids, c.ids) << c.name;
  }
}

TEST(Tokenizer, WordListsItCannotUseAreRefusedWithAReason) {
  // Each change breaks one thing in a list that otherwise loads, so a refusal can be put down to
  // that change.
  struct Case {
    const char* name;
    std::function<void(nlohmann::json&)> change;
  } cases[] = {
      {"another model", [](nlohmann::json& j) { j["model"]["type"] = "BPE"; }},
      {"no model", [](nlohmann::json& j) { j.erase("model"); }},
      {"a vocabulary entry that is not a pair",
       [](nlohmann::json& j) { j["model"]["vocab"][4] = 7; }},
      {"an empty vocabulary",
       [](nlohmann::json& j) { j["model"]["vocab"] = nlohmann::json::array(); }},
      {"an unknown id past the end", [](nlohmann::json& j) { j["model"]["unk_id"] = 99; }},
      {"a negative id", [](nlohmann::json& j) { j["added_tokens"][0]["id"] = -1; }},
      {"another normaliser",
       [](nlohmann::json& j) {
         j["normalizer"] = {{"type", "NFKC"}};
       }},
      {"a pattern it does not know",
       [](nlohmann::json& j) { j["normalizer"]["normalizers"][1]["pattern"]["Regex"] = "\\s+"; }},
      {"a character map that is not base64",
       [](nlohmann::json& j) { j["normalizer"]["normalizers"][0]["precompiled_charsmap"] = "!!"; }},
      {"a character map whose trie does not fit",
       [](nlohmann::json& j) {
         j["normalizer"]["normalizers"][0]["precompiled_charsmap"] = "/////w==";
       }},
      {"another pre-tokeniser",
       [](nlohmann::json& j) {
         j["pre_tokenizer"] = {{"type", "Whitespace"}};
       }},
      {"a template token that is not defined",
       [](nlohmann::json& j) { j["post_processor"]["special_tokens"].erase("</s>"); }},
  };
  for (const Case& c : cases) {
    nlohmann::json j = tiny_json();
    c.change(j);
    auto t = Tokenizer::from_json(j.dump());
    // Fatal, because error() is read on the next line and is there only when loading failed.
    ASSERT_FALSE(t.has_value()) << c.name;
    EXPECT_FALSE(t.error().empty()) << c.name;
  }
  EXPECT_FALSE(Tokenizer::from_json("not json").has_value());
  // Well-formed JSON, but an array where an object is needed: it has to come back as an error, not
  // as an exception from the JSON library.
  EXPECT_FALSE(Tokenizer::from_json("[1, 2]").has_value());
  auto missing = Tokenizer::from_file("/nonexistent/tokenizer.json");
  ASSERT_FALSE(missing.has_value());
  // The message has to name the path, so a reader can tell which file could not be opened.
  EXPECT_NE(missing.error().find("/nonexistent/tokenizer.json"), std::string::npos);
}

TEST(Tokenizer, AVocabularyWithoutAnUnknownPieceFailsOnUnknownCharacters) {
  nlohmann::json j = tiny_json();
  // Null is accepted when loading, unlike the id past the end above. The lack shows only in
  // encode, when a character has no piece: "ab" is covered, "xyz" is not.
  j["model"]["unk_id"] = nullptr;
  auto t = Tokenizer::from_json(j.dump());
  ASSERT_TRUE(t.has_value());
  EXPECT_TRUE(t->encode("ab").has_value());
  EXPECT_FALSE(t->encode("xyz").has_value());
}

TEST(PrecompiledCharsmap, DamagedMapsNeverReadOutsideThemselves) {
  // A trie whose root points past its end, and leaves pointing past the pool, map nothing.
  const std::string blobs[] = {
      std::string("\x04\x00\x00\x00\x00\xFC\xFF\xFF", 8),
      std::string("\x08\x00\x00\x00\x00\x80\x01\x00\x61\x01\x00\x00zz", 14),
      std::string("\x00\x00\x00\x00", 4),
  };
  // The blobs are built with explicit lengths, since they contain zero bytes at which a plain C
  // string would end. parse accepts them; it is normalize that has to check each position, and a
  // lookup that leads outside counts as no match, so the text comes back unchanged.
  for (const std::string& blob : blobs) {
    auto map = PrecompiledCharsmap::parse(blob);
    ASSERT_TRUE(map.has_value());
    EXPECT_EQ(map->normalize("abc"), "abc");
  }
}

} // namespace
} // namespace vemra::analysis
