// The date navigation: the local years, months and days on which the files passing the filter
// were created or modified, each with its number of files, newest first. The date filter itself
// is left out so that the other periods stay visible while one is chosen.
#pragma once

#include <cstdint>
#include <vector>

#include "base/app_error.h"
#include "base/expected.h"
#include "index/query.h"

namespace vemra::index {

class Library;

// JSON: {"day", "count"}.
struct DateDay {
  std::uint32_t day = 0; // 1 to 31
  std::uint32_t count = 0;

  friend bool operator==(const DateDay&, const DateDay&) = default;
};

// JSON: {"month", "count", "days"}; count is the sum of its days'.
struct DateMonth {
  std::uint32_t month = 0; // 1 to 12
  std::uint32_t count = 0;
  std::vector<DateDay> days; // newest first

  friend bool operator==(const DateMonth&, const DateMonth&) = default;
};

// JSON: {"year", "count", "months"}; count is the sum of its months'.
struct DateYear {
  std::int32_t year = 0;
  std::uint32_t count = 0;
  std::vector<DateMonth> months; // newest first

  friend bool operator==(const DateYear&, const DateYear&) = default;
};

// The years, newest first, of the query's date column in the local time zone; files without a
// value in that column are left out.
vemra::expected<std::vector<DateYear>, AppError> build_date_tree(Library& library,
                                                                 const Query& query);

} // namespace vemra::index
