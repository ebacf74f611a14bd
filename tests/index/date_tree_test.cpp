// The date tree: local days grouped into months and years, newest first, without the date filter.
#include "index/date_tree.h"

#include <gtest/gtest.h>

#include <vector>

#include "browse_fixture.h"

namespace vemra::index {
namespace {

using Tree = std::vector<DateYear>;

TEST(DateTree, DaysMonthsAndYearsNewestFirst) {
  test::LocalTimeZone zone(test::kBerlin);
  test::BrowseLibrary lib;
  const std::int64_t folder = lib.add_folder("/t");
  const std::vector<std::int64_t> stamps = {
      test::local_time(2024, 3, 5, 9), test::local_time(2024, 3, 5, 23, 59),
      test::local_time(2024, 3, 1, 0, 0), test::local_time(2023, 12, 31, 23, 59)};
  for (std::size_t i = 0; i < stamps.size(); ++i) {
    lib.add_file(folder, {.path = "/t/" + std::to_string(i), .modified = stamps[i]});
  }
  const Tree expected = {
      {2024, 3, {{3, 3, {{5, 2}, {1, 1}}}}},
      {2023, 1, {{12, 1, {{31, 1}}}}},
  };
  auto got = build_date_tree(lib.library(), Query{});
  ASSERT_TRUE(got) << got.error().text;
  EXPECT_EQ(*got, expected);

  // The date filter itself is left out, so choosing March 2024 keeps every period.
  Query march;
  march.date = DateFilter{2024, 3, std::nullopt};
  got = build_date_tree(lib.library(), march);
  ASSERT_TRUE(got) << got.error().text;
  EXPECT_EQ(*got, expected);

  // Other filters apply: nothing passes, nothing is listed.
  Query none;
  none.kinds = {DocKind::Word};
  got = build_date_tree(lib.library(), none);
  ASSERT_TRUE(got) << got.error().text;
  EXPECT_TRUE(got->empty());
}

TEST(DateTree, DaysAreLocalAcrossSummerTime) {
  test::LocalTimeZone zone(test::kBerlin);
  test::BrowseLibrary lib;
  const std::int64_t folder = lib.add_folder("/t");
  // The night the clocks go forward (2024-03-31) and the night they go back (2024-10-27).
  const std::vector<std::int64_t> stamps = {
      test::local_time(2024, 3, 31, 0, 30),   test::local_time(2024, 3, 31, 23, 30),
      test::local_time(2024, 4, 1, 0, 0),     test::local_time(2024, 10, 27, 0, 30),
      test::local_time(2024, 10, 27, 23, 59), test::local_time(2024, 10, 26, 23, 59)};
  for (std::size_t i = 0; i < stamps.size(); ++i) {
    lib.add_file(folder, {.path = "/t/" + std::to_string(i), .modified = stamps[i]});
  }
  const Tree expected = {
      {2024, 6, {{10, 3, {{27, 2}, {26, 1}}}, {4, 1, {{1, 1}}}, {3, 2, {{31, 2}}}}}};
  auto got = build_date_tree(lib.library(), Query{});
  ASSERT_TRUE(got) << got.error().text;
  EXPECT_EQ(*got, expected);
}

TEST(DateTree, LateOnNewYearsEveInUtcIsNextYearEastOfIt) {
  test::LocalTimeZone zone(test::kAuckland);
  test::BrowseLibrary lib;
  const std::int64_t folder = lib.add_folder("/t");
  // 2023-12-31 23:30 UTC.
  lib.add_file(folder, {.path = "/t/a", .modified = 1704065400});
  auto got = build_date_tree(lib.library(), Query{});
  ASSERT_TRUE(got) << got.error().text;
  EXPECT_EQ(*got, (Tree{{2024, 1, {{1, 1, {{1, 1}}}}}}));
}

TEST(DateTree, CreatedLeavesOutFilesWithoutACreationTime) {
  test::LocalTimeZone zone(test::kBerlin);
  test::BrowseLibrary lib;
  const std::int64_t folder = lib.add_folder("/t");
  lib.add_file(folder, {.path = "/t/a", .created = test::local_time(2022, 6, 15)});
  lib.add_file(folder, {.path = "/t/b"});
  Query q;
  q.date_kind = DateKind::Created;
  auto got = build_date_tree(lib.library(), q);
  ASSERT_TRUE(got) << got.error().text;
  EXPECT_EQ(*got, (Tree{{2022, 1, {{6, 1, {{15, 1}}}}}}));
}

} // namespace
} // namespace vemra::index
