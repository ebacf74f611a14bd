// The full-text tokenizer beside FTS5's unicode61 on one real connection: outside Han and Kana
// every token, offset, highlight and bm25 score is the same; Han, Hiragana and Katakana characters
// are tokens of their own at their own places in the text.
#include "index/han_kana_tokenizer.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "index/sqlite.h"

namespace vemra::index {
namespace {

// The two tables, the one the library uses and unicode61 with the same options, each with a
// vocabulary table of its token instances.
class Tokenizers : public ::testing::Test {
protected:
  void SetUp() override {
    auto opened = Connection::open(":memory:");
    ASSERT_TRUE(opened) << opened.error().text;
    conn.emplace(std::move(*opened));
    ASSERT_TRUE(conn->exec(
        "CREATE VIRTUAL TABLE ours USING fts5(name, text, tokenize = 'unicode61_han_kana "
        "remove_diacritics 2');"
        "CREATE VIRTUAL TABLE theirs USING fts5(name, text, tokenize = 'unicode61 "
        "remove_diacritics 2');"
        "CREATE VIRTUAL TABLE ours_tokens USING fts5vocab(ours, instance);"
        "CREATE VIRTUAL TABLE theirs_tokens USING fts5vocab(theirs, instance);"));
  }

  void add(const std::string& name, const std::string& text) {
    for (const char* table : {"ours", "theirs"}) {
      auto stmt =
          conn->prepare(std::string("INSERT INTO ") + table + " (name, text) VALUES (?, ?)");
      ASSERT_TRUE(stmt);
      ASSERT_TRUE(stmt->bind_all(name, text));
      ASSERT_TRUE(stmt->run());
    }
  }

  // Every token instance: term, row, column and position, in the order of the text.
  using Instance = std::tuple<std::string, std::int64_t, std::int64_t, std::int64_t>;
  std::vector<Instance> instances(const std::string& table) {
    auto stmt = conn->prepare("SELECT term, doc, col, offset FROM " + table +
                              "_tokens ORDER BY doc, col, offset");
    EXPECT_TRUE(stmt);
    std::vector<Instance> out;
    while (stmt && *stmt->step()) {
      out.emplace_back(stmt->column_text(0), stmt->column_int64(1), stmt->column_int64(2),
                       stmt->column_int64(3));
    }
    return out;
  }

  // Each matching row's highlighted text and score, best first.
  using Match = std::tuple<std::int64_t, std::string, std::string, double>;
  std::vector<Match> matches(const std::string& table, const std::string& expr) {
    auto stmt = conn->prepare("SELECT rowid, highlight(" + table + ", 0, '[', ']'), highlight(" +
                              table + ", 1, '[', ']'), bm25(" + table + ", 8.0, 1.0) AS rk FROM " +
                              table + " WHERE " + table + " MATCH ?1 ORDER BY rk, rowid");
    EXPECT_TRUE(stmt);
    std::vector<Match> out;
    if (!stmt || !stmt->bind_all(expr))
      return out;
    while (true) {
      auto row = stmt->step();
      EXPECT_TRUE(row) << expr << ": " << row.error().text;
      if (!row || !*row)
        break;
      out.emplace_back(stmt->column_int64(0), stmt->column_text(1), stmt->column_text(2),
                       stmt->column_double(3));
    }
    return out;
  }

  std::vector<std::string> terms() {
    std::vector<std::string> out;
    for (const Instance& i : instances("ours"))
      out.push_back(std::get<0>(i));
    return out;
  }

  std::optional<Connection> conn;
};

TEST_F(Tokenizers, OutsideHanAndKanaEveryTokenAndScoreIsUnicode61s) {
  add("Crème brûlée.txt", "Crème brûlée à l'école: ÉTÉ, naïve Straße, señor Ångström 2024-05.");
  add("Отчёт.docx", "Съешь же ещё этих мягких французских булок, да выпей чаю. Ёлка ЁЖИК.");
  add("회의록.hwp", "한국어 형태소 분석기는 띄어쓰기 단위로 문서를 찾습니다. 회의록 2023년");
  add("mixed", "Ελληνικά κείμενα, emoji 🎉 tags_with_underscores x²³ ﬁnance Ⅻ ℓ");
  add("bytes", std::string("broken \xC3 \xE3\x81 tail\xFF ok \xF0\x9F"));
  add("empty", "");
  EXPECT_EQ(instances("ours"), instances("theirs"));
  for (const char* expr : {"\"ecole\"",
                           "\"creme\" \"brulee\"",
                           "\"strasse\"",
                           "\"ete\"*",
                           "\"ангстрем\"",
                           "\"ещё\"",
                           "\"еще\"",
                           "\"ёлка\"",
                           "\"булок\"*",
                           "\"형태소\"",
                           "\"문서를\"",
                           "\"회의록\"",
                           "\"회\"*",
                           "\"2023년\"",
                           "\"κείμενα\"",
                           "\"finance\"",
                           "\"tail\"",
                           "\"ok\"",
                           "\"tags_with\"",
                           "\"2024\" \"05\"",
                           "\"분석기는 띄어쓰기\""}) {
    SCOPED_TRACE(expr);
    EXPECT_EQ(matches("ours", expr), matches("theirs", expr));
  }
  EXPECT_FALSE(matches("ours", "\"형태소\"").empty());
  EXPECT_FALSE(matches("ours", "\"ecole\"").empty());
}

TEST_F(Tokenizers, HanAndKanaCharactersAreTokensOfTheirOwn) {
  struct Case {
    const char* text;
    std::vector<std::string> terms;
  };
  const Case cases[] = {
      {"編集する", {"編", "集", "す", "る"}},
      {"这是教程", {"这", "是", "教", "程"}},
      // Latin, digits and Hangul beside them keep unicode61's folded tokens.
      {"Word文書ファイル2024年", {"word", "文", "書", "フ", "ァ", "イ", "ル", "2024", "年"}},
      {"Éco日本Ça", {"eco", "日", "本", "ca"}},
      {"서울東京", {"서울", "東", "京"}},
      // The prolonged sound mark, the iteration mark and half-width Katakana.
      {"コーヒー 人々 ｶﾀｶﾅ", {"コ", "ー", "ヒ", "ー", "人", "々", "ｶ", "ﾀ", "ｶ", "ﾅ"}},
      // A character outside the first plane.
      {"𠀋x", {"𠀋", "x"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_TRUE(conn->exec("DELETE FROM ours; DELETE FROM theirs"));
    add("", c.text);
    EXPECT_EQ(terms(), c.terms);
  }
}

TEST_F(Tokenizers, AWordInsideHanAndKanaIsFoundAndMarkedAlone) {
  add("", "東京で新しい文書の編集を始めました");
  add("", "这本书是很好的教程和参考资料");
  add("", "教学过程");
  struct Case {
    const char* word;
    std::vector<std::string> marked;
  };
  const Case cases[] = {
      {"東京", {"[東京]で新しい文書の編集を始めました"}},
      {"編集", {"東京で新しい文書の[編集]を始めました"}},
      {"始めました", {"東京で新しい文書の編集を[始めました]"}},
      {"这本", {"[这本]书是很好的教程和参考资料"}},
      // The characters of a word apart from each other (教学过程) are no match for it.
      {"教程", {"这本书是很好的[教程]和参考资料"}},
      {"资料", {"这本书是很好的教程和参考[资料]"}},
      {"过程", {"教学[过程]"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    std::vector<std::string> marked;
    for (const Match& m : matches("ours", std::string("\"") + c.word + "\"*"))
      marked.push_back(std::get<2>(m));
    EXPECT_EQ(marked, c.marked);
  }
}

TEST_F(Tokenizers, AnUnknownOptionIsRefusedAsUnicode61RefusesIt) {
  auto made = conn->exec(
      "CREATE VIRTUAL TABLE bad USING fts5(text, tokenize = 'unicode61_han_kana no_such 1')");
  EXPECT_FALSE(made);
}

} // namespace
} // namespace vemra::index
