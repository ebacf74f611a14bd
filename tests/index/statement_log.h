// Records what the library's connection does: every statement SQLite starts (trace) and, per
// committed transaction, how many rows of `files` it wrote. Tests use it to see transactions and
// batch sizes from the outside.
#pragma once

#include <sqlite3.h>

#include <cstring>
#include <string>
#include <vector>

#include "index/library.h"

namespace vemra::test {

class StatementLog {
public:
  explicit StatementLog(index::Library& library) : library_(library) {
    auto conn = library_.lock();
    sqlite3* db = conn->raw();
    sqlite3_trace_v2(db, SQLITE_TRACE_STMT, &StatementLog::on_trace, this);
    sqlite3_update_hook(db, &StatementLog::on_update, this);
    sqlite3_commit_hook(db, &StatementLog::on_commit, this);
  }
  ~StatementLog() {
    auto conn = library_.lock();
    sqlite3* db = conn->raw();
    sqlite3_trace_v2(db, 0, nullptr, nullptr);
    sqlite3_update_hook(db, nullptr, nullptr);
    sqlite3_commit_hook(db, nullptr, nullptr);
  }
  StatementLog(const StatementLog&) = delete;
  StatementLog& operator=(const StatementLog&) = delete;

  // The statements started, in order (trigger programs inside them left out).
  const std::vector<std::string>& statements() const { return statements_; }
  // Rows of `files` inserted or updated by each committed transaction, in order.
  const std::vector<int>& file_writes_per_commit() const { return commits_; }

private:
  static int on_trace(unsigned, void* self, void* stmt, void* text) {
    // A trigger's program run inside a statement is traced as "-- TRIGGER <name>", once per row
    // it fires for: that is the statement's own work, not another statement.
    if (text != nullptr && std::strncmp(static_cast<const char*>(text), "--", 2) == 0)
      return 0;
    const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(stmt));
    static_cast<StatementLog*>(self)->statements_.emplace_back(sql != nullptr ? sql : "");
    return 0;
  }
  static void on_update(void* self, int, const char*, const char* table, sqlite3_int64) {
    if (std::strcmp(table, "files") == 0)
      ++static_cast<StatementLog*>(self)->pending_;
  }
  static int on_commit(void* self) {
    auto* log = static_cast<StatementLog*>(self);
    log->commits_.push_back(log->pending_);
    log->pending_ = 0;
    return 0;
  }

  index::Library& library_;
  std::vector<std::string> statements_;
  std::vector<int> commits_;
  int pending_ = 0;
};

} // namespace vemra::test
