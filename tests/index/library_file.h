// A library database "vemra.db" in a fresh temporary folder, with small ways for tests to put
// rows in place and read columns back by SQL.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "index/library.h"
#include "support/file_tree.h"

namespace vemra::test {

class LibraryFile {
public:
  LibraryFile() {
    auto opened = index::open_library(folder_.path("vemra.db"));
    if (!opened)
      throw std::runtime_error(vemra::app_error_display(opened.error()));
    library_ = std::move(*opened);
  }

  index::Library& library() { return *library_; }

  void exec(const std::string& sql) {
    auto conn = library_->lock();
    auto r = conn->exec(sql);
    ASSERT_TRUE(r.has_value()) << vemra::app_error_display(r.error()) << "\n" << sql;
  }

  // The first column of the first row, or none for NULL or no row.
  std::optional<std::string> text(const std::string& sql) {
    auto conn = library_->lock();
    auto stmt = conn->prepare(sql);
    if (!stmt)
      throw std::runtime_error(vemra::app_error_display(stmt.error()));
    auto row = stmt->step();
    if (!row || !*row || stmt->column_is_null(0))
      return std::nullopt;
    return stmt->column_text(0);
  }
  std::int64_t number(const std::string& sql) {
    auto value = text(sql);
    return value ? std::stoll(*value) : -1;
  }

private:
  FileTree folder_;
  std::shared_ptr<index::Library> library_;
};

} // namespace vemra::test
