// The per-run secrets: tokens from the secure random source, and their comparison.
#include "shell/secret.h"

#include <gtest/gtest.h>

namespace vemra::shell {
namespace {

TEST(RandomToken, IsThirtyTwoLowerCaseHexDigitsNewEachTime) {
  auto first = random_token();
  auto second = random_token();
  ASSERT_TRUE(first && second);
  ASSERT_EQ(first->size(), 32u);
  for (char c : *first)
    EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) << *first;
  EXPECT_NE(*first, *second);
}

TEST(SameSecret, TellsEqualTextsFromAnyDifference) {
  const std::string secret = "0123456789abcdef0123456789abcdef";
  struct Case {
    std::string given;
    bool same;
  } cases[] = {
      {secret, true},
      {"1123456789abcdef0123456789abcdef", false}, // the first byte
      {"0123456789abcdef0123456789abcdee", false}, // the last byte
      {"0123456789ABCDEF0123456789ABCDEF", false}, // letter case counts
      {secret.substr(0, 31), false},
      {secret + "0", false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    EXPECT_EQ(same_secret(c.given, secret), c.same);
  }
  EXPECT_TRUE(same_secret("", ""));
}

} // namespace
} // namespace vemra::shell
