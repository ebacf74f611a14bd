/*
 * Checks that vemra::expected can carry a move-only value, a success without a value, or an error,
 * using two helpers that pick the outcome by a flag.
 */
#include "base/expected.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

vemra::expected<std::unique_ptr<int>, std::string> make(bool ok) {
  if (!ok) return vemra::unexpected(std::string("no"));
  return std::make_unique<int>(3);
}

vemra::expected<void, std::string> check(bool ok) {
  if (!ok) return vemra::unexpected<std::string>("refused");
  return {};
}

TEST(Expected, CarriesMoveOnlyValuesAndErrors) {
  auto good = make(true);
  ASSERT_TRUE(good);
  // The first star reaches the unique_ptr, the second its int.
  EXPECT_EQ(**good, 3);
  auto bad = make(false);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), "no");
  EXPECT_TRUE(check(true));
  EXPECT_EQ(check(false).error(), "refused");
}

}  // namespace
