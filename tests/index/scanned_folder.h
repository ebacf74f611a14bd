// A library with one library folder "lib" of real files in a temporary tree, scanned with the
// platform's own file-system services, for tests that start from what a scan stores.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "index/folders.h"
#include "index/library_file.h"
#include "index/scanner.h"
#include "platform/linux_file_system.h"
#include "support/file_tree.h"

namespace vemra::test {

class ScannedFolder {
public:
  ScannedFolder() {
    root_ = tree_.mkdir("lib");
    folder_ = add_folder(root_);
  }

  FileTree& tree() { return tree_; }
  LibraryFile& db() { return *db_; }
  index::Library& library() { return db_->library(); }
  const std::string& root() const { return root_; }

  // The full path of `relative` inside "lib".
  std::string path(std::string_view relative) const { return root_ + "/" + std::string(relative); }
  // Writes a file inside "lib" with the given modification time; returns its full path.
  std::string put(std::string_view relative, std::string_view content,
                  std::int64_t modified = 1700000000) {
    std::string rel = "lib/" + std::string(relative);
    std::string full = tree_.write(rel, content);
    tree_.set_modified(rel, modified);
    return full;
  }

  // Registers another library folder at `path`.
  std::int64_t add_folder(const std::string& path) {
    auto id = index::insert_folder(library(), path, true);
    EXPECT_TRUE(id.has_value()) << (id ? "" : vemra::app_error_display(id.error()));
    return id.value_or(-1);
  }
  // Scans every library folder.
  void scan() {
    std::atomic<bool> cancel{false};
    auto scanned = index::scan_all(library(), cancel, platform::linux_file_system());
    ASSERT_TRUE(scanned.has_value()) << vemra::app_error_display(scanned.error());
  }

  // The id and state of the row stored for a full path (-1 and none when there is none).
  std::int64_t id_of(const std::string& full_path) {
    return db_->number("SELECT id FROM files WHERE path = '" + full_path + "'");
  }
  std::optional<std::string> state_of(const std::string& full_path) {
    return db_->text("SELECT state FROM files WHERE path = '" + full_path + "'");
  }

private:
  FileTree tree_;
  std::unique_ptr<LibraryFile> db_ = std::make_unique<LibraryFile>();
  std::string root_;
  std::int64_t folder_ = 0;
};

} // namespace vemra::test
