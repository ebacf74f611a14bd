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

// The tree the days of SQLite's own 'localtime' give, for comparison.
Tree sqlite_days(test::BrowseLibrary& lib) {
  Tree years;
  auto conn = lib.library().lock();
  auto stmt = conn->prepare("SELECT strftime('%Y-%m-%d', modified, 'unixepoch', 'localtime') AS d, "
                            "COUNT(*) FROM files WHERE d IS NOT NULL GROUP BY d ORDER BY d DESC");
  EXPECT_TRUE(stmt);
  while (stmt && stmt->step().value_or(false)) {
    const std::string d = stmt->column_text(0);
    const int year = std::stoi(d.substr(0, 4));
    const auto month = static_cast<std::uint32_t>(std::stoi(d.substr(5, 2)));
    const auto day = static_cast<std::uint32_t>(std::stoi(d.substr(8, 2)));
    const auto n = static_cast<std::uint32_t>(stmt->column_int64(1));
    if (years.empty() || years.back().year != year)
      years.push_back({year, 0, {}});
    years.back().count += n;
    if (years.back().months.empty() || years.back().months.back().month != month)
      years.back().months.push_back({month, 0, {}});
    years.back().months.back().count += n;
    years.back().months.back().days.push_back({day, n});
  }
  return years;
}

TEST(DateTree, DaysAgreeWithSqliteAcrossClockChangesAndOutsideItsLocalSpan) {
  // Berlin; Auckland; and a zone whose clocks go back from midnight to 23:00 of the day before,
  // so that one local day comes round twice.
  for (const char* tz : {test::kBerlin, test::kAuckland, "<-03>3<-02>,M10.3.0/0,M2.3.0/0"}) {
    SCOPED_TRACE(tz);
    test::LocalTimeZone zone(tz);
    test::BrowseLibrary lib;
    const std::int64_t folder = lib.add_folder("/t");
    std::vector<std::int64_t> stamps;
    // Every 293 minutes through 400 days: most days several times, across each clock change.
    for (std::int64_t t = 1698000000; t < 1698000000 + 400 * 86400LL; t += 293 * 60)
      stamps.push_back(t);
    // Times SQLite maps onto other years, and the edges of the span turned into days here.
    for (std::int64_t t : {-86400LL * 400, 0LL, 31708799LL, 31708800LL, 2145744000LL, 2145744001LL,
                           4102444800LL, 253402300799LL})
      stamps.push_back(t);
    lib.exec("BEGIN");
    for (std::size_t i = 0; i < stamps.size(); ++i)
      lib.add_file(folder, {.path = "/t/" + std::to_string(i), .modified = stamps[i]});
    lib.exec("COMMIT");
    auto got = build_date_tree(lib.library(), Query{});
    ASSERT_TRUE(got) << got.error().text;
    EXPECT_EQ(*got, sqlite_days(lib));
  }
}

} // namespace
} // namespace vemra::index
