// The name index against the plain reading of its rule: a name matches when it holds every text
// as a substring, ASCII letters folded.
#include "index/name_index.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace vemra::index {
namespace {

std::string ascii_folded(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

TEST(NameIndex, FindsWhatASubstringTestFinds) {
  // A small alphabet with upper-case letters and a two-byte letter, so that texts recur, trigrams
  // share buckets and short names and texts occur.
  const std::vector<std::string> alphabet = {"a", "b", "C", "c", "d", "\xC3\xA9", "_", " ", "1"};
  std::mt19937 rng(11);
  auto random_text = [&](std::size_t max) {
    std::string s;
    const std::size_t n = rng() % (max + 1);
    for (std::size_t i = 0; i < n; ++i)
      s += alphabet[rng() % alphabet.size()];
    return s;
  };
  NameIndex index;
  std::vector<std::string> names;
  for (int i = 0; i < 3000; ++i) {
    names.push_back(random_text(12));
    index.add(1000 + i, names.back());
  }
  index.finish();
  for (int round = 0; round < 400; ++round) {
    std::vector<std::string> texts;
    const int n = 1 + static_cast<int>(rng() % 3);
    for (int t = 0; t < n; ++t)
      texts.push_back(random_text(5));
    std::vector<std::int64_t> want;
    for (std::size_t i = 0; i < names.size(); ++i) {
      const std::string name = ascii_folded(names[i]);
      bool all = true;
      for (const std::string& t : texts)
        all = all && name.find(ascii_folded(t)) != std::string::npos;
      if (all)
        want.push_back(1000 + static_cast<std::int64_t>(i));
    }
    ASSERT_EQ(index.containing_all(texts), want) << texts[0];
  }
  EXPECT_TRUE(index.containing_all({}).empty());
}

TEST(NameIndex, TakesOnlyTextsItMatchesAsLikeDoes) {
  struct Case {
    const char* name;
    std::string text;
    bool ok;
  };
  const Case cases[] = {
      {"ascii", "Report", true},
      {"two-byte letter", "\xC3\xA9t\xC3\xA9", true},
      {"NUL", std::string("a\0b", 3), false},
      {"lone continuation byte", "a\x80", false},
      {"cut sequence", "\xC3", false},
      {"surrogate", "\xED\xA0\x80", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(name_index_can_match(std::vector<std::string>{c.text}), c.ok) << c.name;
}

} // namespace
} // namespace vemra::index
