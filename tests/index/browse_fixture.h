// A small library in a temporary folder for the browse, count, tree and search tests: folders,
// files, texts, tags and categories written with plain SQL, full-text rows by the FTS row refresh.
// Also a guard that sets the local time zone for one test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <string>

#include "index/fts.h"
#include "index/library.h"
#include "index/temp_folder.h"

namespace vemra::test {

// One file to insert; the name is the last component of the path.
struct TestFile {
  std::string path;
  std::int64_t size = 100;
  std::string kind = "pdf";
  std::optional<std::int64_t> created{};
  std::int64_t modified = 1'700'000'000;
  std::optional<std::string> hash{};
  std::string state = "ok";
  std::optional<std::string> extract{};
  std::optional<std::string> title{};
  std::optional<std::int64_t> pages{};
  std::optional<std::string> text{}; // a content row when set
};

class BrowseLibrary {
public:
  BrowseLibrary() {
    auto opened = index::open_library(dir_ / "vemra.db");
    if (!opened)
      ADD_FAILURE() << opened.error().text;
    library_ = std::move(*opened);
  }

  index::Library& library() { return *library_; }
  std::filesystem::path path() const { return dir_ / "vemra.db"; }

  std::int64_t add_folder(const std::string& path) {
    return insert("INSERT INTO folders (path) VALUES (?1)", path);
  }

  std::int64_t add_file(std::int64_t folder_id, const TestFile& f) {
    const std::size_t slash = f.path.rfind('/');
    const std::string name = slash == std::string::npos ? f.path : f.path.substr(slash + 1);
    const std::int64_t id = insert(
        "INSERT INTO files (folder_id, path, name, size, kind, created, modified, hash, state, "
        "extract, title, pages) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)",
        folder_id, f.path, name, f.size, f.kind, f.created, f.modified, f.hash, f.state, f.extract,
        f.title, f.pages);
    if (f.text)
      insert("INSERT INTO content (file_id, text) VALUES (?1, ?2)", id, *f.text);
    refresh(id);
    return id;
  }

  std::int64_t add_tag(const std::string& name, bool automatic = false) {
    return insert("INSERT INTO tags (name, auto) VALUES (?1, ?2)", name, automatic ? 1 : 0);
  }

  void tag_file(std::int64_t file_id, std::int64_t tag_id) {
    insert("INSERT INTO file_tags (file_id, tag_id) VALUES (?1, ?2)", file_id, tag_id);
    refresh(file_id);
  }

  void add_category(std::int64_t file_id, const std::string& category) {
    insert("INSERT INTO auto_tags (file_id, category, score) VALUES (?1, ?2, 0.9)", file_id,
           category);
  }

  void exec(const std::string& sql) {
    auto conn = library_->lock();
    if (auto done = conn->exec(sql); !done)
      ADD_FAILURE() << done.error().text;
  }

  // Idle statements in the connection's cache.
  std::size_t cached_statements() { return library_->lock()->cache().size(); }

private:
  template <class... T> std::int64_t insert(const std::string& sql, const T&... values) {
    auto conn = library_->lock();
    auto stmt = conn->prepare(sql);
    if (!stmt) {
      ADD_FAILURE() << stmt.error().text;
      return -1;
    }
    if (auto bound = stmt->bind_all(values...); !bound)
      ADD_FAILURE() << bound.error().text;
    if (auto ran = stmt->run(); !ran)
      ADD_FAILURE() << ran.error().text;
    return conn->last_insert_rowid();
  }

  void refresh(std::int64_t file_id) {
    auto conn = library_->lock();
    if (auto done = index::refresh_fts_row(*conn, file_id); !done) {
      ADD_FAILURE() << done.error().text;
    }
  }

  TempFolder dir_;
  std::shared_ptr<index::Library> library_;
};

// Sets TZ (a POSIX rule, so no time-zone database is needed) for the guard's life.
class LocalTimeZone {
public:
  explicit LocalTimeZone(const char* tz) {
    if (const char* old = std::getenv("TZ"))
      old_ = old;
    ::setenv("TZ", tz, 1);
    ::tzset();
  }
  ~LocalTimeZone() {
    if (old_) {
      ::setenv("TZ", old_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }
  LocalTimeZone(const LocalTimeZone&) = delete;
  LocalTimeZone& operator=(const LocalTimeZone&) = delete;

private:
  std::optional<std::string> old_;
};

// Central Europe: summer time from the last Sunday of March 02:00 to the last Sunday of October
// 03:00.
inline constexpr const char* kBerlin = "CET-1CEST,M3.5.0,M10.5.0/3";
// New Zealand, twelve hours east of UTC in its winter.
inline constexpr const char* kAuckland = "NZST-12NZDT,M9.5.0,M4.1.0/3";

// The Unix time of a local wall-clock time in the current zone.
inline std::int64_t local_time(int year, int month, int day, int hour = 12, int minute = 0,
                               int second = 0) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  tm.tm_isdst = -1;
  return static_cast<std::int64_t>(std::mktime(&tm));
}

} // namespace vemra::test
