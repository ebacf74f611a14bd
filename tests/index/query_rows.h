// Every row of a query as one line of text, so that a test can compare tables in one check.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "index/sqlite.h"

namespace vemra::test {

// The rows of `sql`, their columns joined by '|', NULL as "-". A query that does not prepare is
// a failure of the test and gives no rows; a step that fails ends the rows there.
inline std::vector<std::string> query_rows(index::Connection& conn, const std::string& sql) {
  std::vector<std::string> out;
  auto stmt = conn.prepare(sql);
  if (!stmt) {
    ADD_FAILURE() << sql << ": " << stmt.error().text;
    return out;
  }
  for (;;) {
    auto row = stmt->step();
    if (!row || !*row)
      break;
    std::string line;
    for (int i = 0; i < stmt->column_count(); ++i) {
      if (i > 0)
        line += '|';
      line += stmt->column_is_null(i) ? "-" : stmt->column_text(i);
    }
    out.push_back(line);
  }
  return out;
}

} // namespace vemra::test
