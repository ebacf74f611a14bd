// A library in a temporary folder with a few files, for the tag and undo suites: it records every
// UndoResult its listener hears and reads the database back for the checks.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "index/fts.h"
#include "index/library.h"
#include "index/query_rows.h"
#include "index/temp_folder.h"
#include "index/undo.h"
#include "index/undo_capture.h"

namespace vemra::index::test_support {

class TagLibrary {
public:
  TagLibrary() {
    auto opened = open_library(folder_ / "vemra.db");
    if (!opened) {
      ADD_FAILURE() << opened.error().text;
      return;
    }
    library_ = std::move(*opened);
    set_listener(journal(), [this](const UndoResult& result) {
      std::lock_guard lock(events_mutex_);
      events_.push_back(result);
    });
    exec("INSERT INTO folders (id, path) VALUES (1, '/docs'), (2, '/other')");
  }

  Library& library() { return *library_; }
  std::shared_ptr<Library> shared() { return library_; }
  UndoJournal& journal() { return *library_->journal; }
  const std::filesystem::path& folder() const { return folder_.path(); }

  // A file of folder 1 (or the given one) with its full-text row; its id.
  std::int64_t add_file(const std::string& name, std::int64_t folder_id = 1) {
    auto conn = library_->lock();
    auto stmt = conn->prepare("INSERT INTO files (folder_id, path, name, size, kind, modified) "
                              "VALUES (?1, ?2, ?3, 10, 'text', 0)");
    EXPECT_TRUE(stmt &&
                stmt->bind_all(folder_id, "/" + std::to_string(folder_id) + "/" + name, name) &&
                stmt->run());
    const std::int64_t id = conn->last_insert_rowid();
    EXPECT_TRUE(refresh_fts_row(*conn, id));
    return id;
  }

  // What taking a folder out of the library does to the tables here: its files go, with their
  // links by the cascade and their full-text rows; nothing is journaled.
  void remove_folder(std::int64_t folder_id) {
    const std::string id = std::to_string(folder_id);
    exec("DELETE FROM content_fts WHERE rowid IN (SELECT id FROM files WHERE folder_id = " + id +
         "); DELETE FROM folders WHERE id = " + id);
  }

  // What the watcher does when a file goes away: its row goes, with its links by the cascade,
  // and its full-text row; nothing is journaled.
  void remove_file(std::int64_t file_id) {
    const std::string id = std::to_string(file_id);
    exec("DELETE FROM content_fts WHERE rowid = " + id + "; DELETE FROM files WHERE id = " + id);
  }

  void exec(const std::string& sql) {
    auto conn = library_->lock();
    auto done = conn->exec(sql);
    EXPECT_TRUE(done) << sql << ": " << (done ? "" : done.error().text);
  }

  std::int64_t count(const std::string& sql) {
    auto conn = library_->lock();
    auto stmt = conn->prepare(sql);
    EXPECT_TRUE(stmt) << sql;
    if (!stmt || !stmt->expect_row())
      return -1;
    return stmt->column_int64(0);
  }

  // Every row of a query, its columns joined by '|', NULL as "-".
  std::vector<std::string> rows(const std::string& sql) {
    auto conn = library_->lock();
    return vemra::test::query_rows(*conn, sql);
  }

  // The ids of the files whose full-text tags column matches the word.
  std::vector<std::string> found_by_tag(const std::string& word) {
    auto conn = library_->lock();
    auto stmt = conn->prepare("SELECT rowid FROM content_fts WHERE content_fts MATCH ?1 "
                              "ORDER BY rowid");
    EXPECT_TRUE(stmt && stmt->bind_text(1, "tags : \"" + word + "\""));
    std::vector<std::string> out;
    while (stmt) {
      auto row = stmt->step();
      if (!row || !*row)
        break;
      out.push_back(stmt->column_text(0));
    }
    return out;
  }

  // The tags and links, and the tags column of every full-text row: what a replay may change.
  std::vector<std::string> tag_state() {
    std::vector<std::string> out = rows("SELECT 'tag', id, name, auto FROM tags ORDER BY id");
    for (const std::string& row :
         rows("SELECT 'link', file_id, tag_id FROM file_tags ORDER BY file_id, tag_id")) {
      out.push_back(row);
    }
    for (const std::string& row :
         rows("SELECT 'fts', rowid, tags FROM content_fts ORDER BY rowid")) {
      out.push_back(row);
    }
    return out;
  }

  std::int64_t journal_rows() { return count("SELECT COUNT(*) FROM temp.undo_journal"); }

  std::vector<UndoResult> events() {
    std::lock_guard lock(events_mutex_);
    return events_;
  }
  std::vector<UndoResult> take_events() {
    std::lock_guard lock(events_mutex_);
    return std::exchange(events_, {});
  }

private:
  vemra::test::TempFolder folder_;
  std::shared_ptr<Library> library_;
  std::mutex events_mutex_;
  std::vector<UndoResult> events_;
};

inline std::string show(const std::vector<UndoResult>& events) {
  std::string out;
  for (const UndoResult& e : events) {
    out += e.what + " \"" + e.label + "\" note=" + (e.note ? "1" : "0") + " tables=";
    for (const std::string& t : e.tables)
      out += t + ",";
    out += " undo=" + e.state.undo.value_or("-") + " redo=" + e.state.redo.value_or("-") + "\n";
  }
  return out;
}

} // namespace vemra::index::test_support
