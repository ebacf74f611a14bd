// The extraction pass reading several files at once: the library it leaves and the progress it
// reports are those of a pass with one reader, whatever the number of readers and the byte cap,
// with files that hang, fail, vanish or are rewritten during the pass and a cancel in the middle;
// and the readers really run side by side, never more of them or more bytes than allowed.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "extract/extract.h"
#include "index/extraction_pass.h"
#include "index/fts.h"
#include "index/library_file.h"
#include "support/file_tree.h"

namespace vemra::index {
namespace {

using extract::Extraction;
using extract::Outcome;
using Progress = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

// A door the hanging readers wait at; opened when the test ends, so that the threads the pass
// abandoned finish on their own.
class Gate {
public:
  void wait() {
    std::unique_lock lock(mutex_);
    opened_.wait(lock, [&] { return open_; });
  }
  void open() {
    {
      std::lock_guard lock(mutex_);
      open_ = true;
    }
    opened_.notify_all();
  }

private:
  std::mutex mutex_;
  std::condition_variable opened_;
  bool open_ = false;
};

struct GateOpener {
  std::shared_ptr<Gate> gate = std::make_shared<Gate>();
  ~GateOpener() { gate->open(); }
};

// The real extraction, except for files named "hang-*", whose reader never returns before the
// gate opens (so they meet their time limit), and "fail-*", whose reader throws.
ExtractFn extraction_with(std::shared_ptr<Gate> gate) {
  return [gate](const std::filesystem::path& path, extract::ExtractLimits limits) {
    const std::string name = path.filename().string();
    if (name.starts_with("hang-")) {
      limits.time_limit = std::chrono::milliseconds(20);
      return extract::extract_file_with(
          path, limits, [gate](const std::filesystem::path&, const extract::ExtractLimits&) {
            gate->wait();
            return Extraction{"too late", {}, Outcome::ok(), {}};
          });
    }
    if (name.starts_with("fail-")) {
      return extract::extract_file_with(
          path, limits,
          [](const std::filesystem::path&, const extract::ExtractLimits&) -> Extraction {
            throw std::runtime_error("the reader broke");
          });
    }
    return extract::extract_file(path, limits);
  };
}

// The files read larger than this are too large.
constexpr std::uint64_t kMaxBytes = 1024 * 1024;

// One library folder of real documents: the committed fixtures of every format, many small notes
// (more files than readers and window), files that hang, fail, are empty or too large, one that
// is gone before the pass and one that is rewritten during it.
class Documents {
public:
  Documents() {
    const std::filesystem::path fixtures(VEMRA_FIXTURES_DIR);
    tree.mkdir("lib");
    for (const char* dir : {"office", "pdf", "text"}) {
      for (const auto& entry : std::filesystem::directory_iterator(fixtures / dir)) {
        const std::string ext = entry.path().extension().string();
        // The hostile PDFs run the PDF reader to its limits, which takes long and shows nothing
        // more about the pass.
        const std::string name = entry.path().filename().string();
        if (ext == ".sh" || ext == ".py" || ext == ".dump" || name.starts_with("hostile-") ||
            !entry.is_regular_file())
          continue;
        std::filesystem::copy_file(entry.path(), tree.path("lib/" + name));
      }
    }
    for (int i = 0; i < 40; ++i) {
      tree.write("lib/note-" + std::to_string(i) + ".txt",
                 "note " + std::to_string(i) + " " + std::string(static_cast<std::size_t>(i), 'w'));
    }
    for (const char* name : {"hang-1.txt", "hang-2.txt", "fail-1.txt", "fail-2.txt"})
      tree.write(std::string("lib/") + name, "never read");
    tree.write("lib/empty.txt", "");
    tree.write("lib/punctuation.md", "--- *** ---");
    tree.write("lib/big.txt", std::string(kMaxBytes + 1, 'b'));
    tree.write("lib/gone.txt", "deleted before the pass");
    // Sorted right after the first five, so it is rewritten as a pass with more than one reader
    // reads it and before a pass with one reader does.
    restore();
    for (const auto& entry : std::filesystem::directory_iterator(tree.path("lib")))
      paths.push_back(entry.path().string());
    std::sort(paths.begin(), paths.end());
  }

  // Queues every file in `db` in path order, with the size and time on disk now, as a scan would.
  void queue_in(test::LibraryFile& db) const {
    db.exec("INSERT INTO folders (id, path) VALUES (1, '" + tree.path("lib") + "')");
    std::int64_t id = 0;
    for (const std::string& path : paths) {
      // The one file deleted since it was queued keeps a row of size 0.
      struct stat info {};
      if (::stat(path.c_str(), &info) != 0)
        info = {};
      const std::string name = std::filesystem::path(path).filename().string();
      db.exec("INSERT INTO files (id, folder_id, path, name, size, kind, modified) VALUES (" +
              std::to_string(++id) + ", 1, '" + path + "', '" + name + "', " +
              std::to_string(info.st_size) + ", 'other', " + std::to_string(info.st_mtime) + ")");
      auto conn = db.library().lock();
      ASSERT_TRUE(refresh_fts_row(*conn, id));
    }
  }

  void restore() const { tree.write("lib/c-rewritten.txt", "the first content"); }

  // What a scan does when it finds the file rewritten: new content on disk, and its row with the
  // new size and cleared results, queued again.
  void rewrite(test::LibraryFile& db) const {
    const std::string path = tree.write("lib/c-rewritten.txt", "the second, longer content");
    db.exec(
        "UPDATE files SET size = 26, extract = NULL, title = NULL, pages = NULL WHERE path = '" +
        path + "'");
  }

  test::FileTree tree;
  std::vector<std::string> paths;
};

// Everything the pass writes: the files rows, the texts and the full-text rows, in id order.
std::vector<std::string> snapshot(test::LibraryFile& db) {
  std::vector<std::string> rows;
  auto conn = db.library().lock();
  for (const char* sql :
       {"SELECT id, path, coalesce(extract, '<queued>'), coalesce(title, '<none>'), "
        "coalesce(pages, '<none>') FROM files ORDER BY id",
        "SELECT file_id, text, '', '', '' FROM content ORDER BY file_id",
        "SELECT rowid, name, text, tags, '' FROM content_fts ORDER BY rowid"}) {
    auto stmt = conn->prepare(sql);
    if (!stmt)
      throw std::runtime_error(app_error_display(stmt.error()));
    while (stmt->step().value_or(false)) {
      std::string row;
      for (int c = 0; c < 5; ++c)
        row += stmt->column_text(c) + "|";
      rows.push_back(std::move(row));
    }
  }
  return rows;
}

// One library and what two passes over it did: the first rewrites a file after the 5th store
// and is cancelled after the 20th, the second reads the rest.
struct PassRecord {
  std::vector<std::string> after_cancel;
  std::vector<std::string> after_rest;
  Progress first_progress;
  Progress second_progress;
  std::uint32_t first_done = 0;
  std::uint32_t second_done = 0;
};

PassRecord run_passes(const Documents& docs, ReadAhead ahead) {
  GateOpener gate;
  const ExtractFn extract = extraction_with(gate.gate);
  extract::ExtractLimits limits = extract::kApplicationLimits;
  limits.max_bytes = kMaxBytes;
  test::LibraryFile db;
  docs.restore();
  docs.queue_in(db);
  PassRecord record;
  std::atomic<bool> cancel{false};
  auto first = extract_pending(
      db.library(), limits, cancel,
      [&](std::uint32_t done, std::uint32_t total) {
        record.first_progress.emplace_back(done, total);
        if (done == 5)
          docs.rewrite(db);
        if (done == 20)
          cancel.store(true);
      },
      extract, ahead);
  EXPECT_TRUE(first) << app_error_display(first.error());
  record.first_done = first.value_or(0);
  record.after_cancel = snapshot(db);
  cancel.store(false);
  auto second = extract_pending(
      db.library(), limits, cancel,
      [&](std::uint32_t done, std::uint32_t total) {
        record.second_progress.emplace_back(done, total);
      },
      extract, ahead);
  EXPECT_TRUE(second) << app_error_display(second.error());
  record.second_done = second.value_or(0);
  record.after_rest = snapshot(db);
  return record;
}

// The documents, and what the passes with one reader did with them: made by the first test that
// needs them, so that a failure shows in that test.
struct Reference {
  Reference() {
    std::filesystem::remove(docs.tree.path("lib/gone.txt"));
    record = run_passes(docs, ReadAhead{1, kReadAheadByteCap});
  }
  Documents docs;
  PassRecord record;
};

const Reference& reference() {
  static const Reference made;
  return made;
}

std::string status_of(const std::vector<std::string>& rows, const std::string& name) {
  for (const std::string& row : rows)
    if (row.find("/" + name + "|") != std::string::npos)
      return row.substr(row.find(name) + name.size() + 1);
  return "<no row>";
}

// The one-reader pass is the reference; it must itself show every case, or the comparison below
// proves nothing.
TEST(ParallelPassTest, TheReferenceHoldsEveryCase) {
  const PassRecord& ref = reference().record;
  const auto total = static_cast<std::uint32_t>(reference().docs.paths.size());
  EXPECT_EQ(ref.first_done, 20u);
  EXPECT_EQ(ref.first_progress.front(), (std::pair<std::uint32_t, std::uint32_t>{0, total}));
  EXPECT_EQ(ref.first_progress.size(), 21u);
  // The second pass finds the 20 stored files gone from the queue, and the rewritten file queued
  // again when the first pass had already passed it.
  EXPECT_EQ(ref.second_progress.front().second, ref.second_done);
  struct Case {
    const char* name;
    const char* stored;
  };
  const Case cases[] = {
      {"hang-1.txt", "too_large|<none>|<none>|"},
      {"fail-1.txt", "corrupt|<none>|<none>|"},
      {"gone.txt", "corrupt|<none>|<none>|"},
      {"big.txt", "too_large|<none>|<none>|"},
      {"empty.txt", "no_text|<none>|<none>|"},
      {"punctuation.md", "no_text|<none>|<none>|"},
      {"note-7.txt", "ok|<none>|<none>|"},
      {"lo-letter.pdf", "ok|"},
      {"report.docx", "ok|"},
      {"qpdf-encrypted-password.pdf", "encrypted|<none>|<none>|"},
  };
  for (const auto& c : cases)
    EXPECT_TRUE(status_of(ref.after_rest, c.name).starts_with(c.stored))
        << c.name << ": " << status_of(ref.after_rest, c.name);
  // The rewritten file was read against its old row, so nothing was kept; the next pass reads
  // the new content.
  EXPECT_EQ(status_of(ref.after_cancel, "c-rewritten.txt"), "<queued>|<none>|<none>|");
  EXPECT_EQ(status_of(ref.after_rest, "c-rewritten.txt"), "ok|<none>|<none>|");
  EXPECT_NE(
      std::find(ref.after_rest.begin(), ref.after_rest.end(), "6|the second, longer content||||"),
      ref.after_rest.end());
  EXPECT_NE(std::count_if(ref.after_cancel.begin(), ref.after_cancel.end(),
                          [](const std::string& row) { return row.find("<queued>") != row.npos; }),
            0);
}

TEST(ParallelPassTest, SameLibraryAndProgressAsOneReader) {
  const PassRecord& one = reference().record;
  struct Case {
    const char* name;
    ReadAhead ahead;
  };
  const Case cases[] = {
      {"eight readers", ReadAhead{8, kReadAheadByteCap}},
      {"the default", default_read_ahead()},
      {"three readers, each file read alone", ReadAhead{3, 1}},
      {"eight readers under a 64 KiB cap", ReadAhead{8, 64 * 1024}},
      {"two readers", ReadAhead{2, kReadAheadByteCap}},
  };
  for (const auto& c : cases) {
    const PassRecord record = run_passes(reference().docs, c.ahead);
    EXPECT_EQ(record.first_done, one.first_done) << c.name;
    EXPECT_EQ(record.second_done, one.second_done) << c.name;
    EXPECT_EQ(record.first_progress, one.first_progress) << c.name;
    EXPECT_EQ(record.second_progress, one.second_progress) << c.name;
    EXPECT_EQ(record.after_cancel, one.after_cancel) << c.name;
    EXPECT_EQ(record.after_rest, one.after_rest) << c.name;
  }
}

// Files of a known size on disk, with rows queued for them.
class ReadingAtOnceTest : public ::testing::Test {
protected:
  void queue(const std::vector<std::size_t>& sizes) {
    db.exec("INSERT INTO folders (id, path) VALUES (1, '/d')");
    for (std::size_t i = 0; i < sizes.size(); ++i) {
      const std::string path = tree.write("f" + std::to_string(i), std::string(sizes[i], 'x'));
      db.exec("INSERT INTO files (id, folder_id, path, name, size, kind, modified) VALUES (" +
              std::to_string(i + 1) + ", 1, '" + path + "', 'f', " + std::to_string(sizes[i]) +
              ", 'other', 1)");
    }
  }

  test::FileTree tree;
  test::LibraryFile db;
  std::atomic<bool> cancel{false};
};

// What the readers are doing at any moment, as a fake extraction sees it.
struct InFlight {
  std::mutex mutex;
  std::condition_variable changed;
  std::size_t reading = 0;
  std::uint64_t bytes = 0;
  std::size_t most_reading = 0;
  // More than the cap, beside another reading.
  bool over_cap = false;
  std::size_t started = 0;
};

// Four readers, eight files: each reading waits until four are running, so a pass that read fewer
// at once would stop here (the wait gives up after a while, and the test then fails).
TEST_F(ReadingAtOnceTest, ReadersRunSideBySide) {
  queue(std::vector<std::size_t>(8, 10));
  InFlight seen;
  ExtractFn extract = [&](const std::filesystem::path&, extract::ExtractLimits) {
    std::unique_lock lock(seen.mutex);
    ++seen.reading;
    ++seen.started;
    seen.most_reading = std::max(seen.most_reading, seen.reading);
    seen.changed.notify_all();
    // The last four readings cannot meet four others: the first four are stored by then.
    const std::size_t wanted = seen.started <= 4 ? 4 : 1;
    seen.changed.wait_for(lock, std::chrono::seconds(20),
                          [&] { return seen.most_reading >= wanted; });
    --seen.reading;
    return Extraction{"words", {}, Outcome::ok(), {}};
  };
  auto done = extract_pending_quiet(db.library(), extract::kApplicationLimits, cancel, extract,
                                    ReadAhead{4, kReadAheadByteCap});
  ASSERT_TRUE(done);
  EXPECT_EQ(*done, 8u);
  EXPECT_EQ(seen.most_reading, 4u);
}

// Under a cap of what readings of 250 bytes of files hold, files of 100 bytes are read two at a
// time at most, and the file of 1,000 bytes alone.
TEST_F(ReadingAtOnceTest, ByteCapBoundsWhatIsReadTogether) {
  constexpr std::uint64_t cap = 250 * kReadingBytesPerFileByte;
  const std::vector<std::size_t> sizes = {100, 100, 100, 1000, 100, 100, 250, 100, 100, 10};
  queue(sizes);
  InFlight seen;
  ExtractFn extract = [&](const std::filesystem::path& path, extract::ExtractLimits) {
    const std::uint64_t size = std::filesystem::file_size(path);
    std::unique_lock lock(seen.mutex);
    ++seen.reading;
    seen.bytes += size;
    seen.most_reading = std::max(seen.most_reading, seen.reading);
    if (seen.bytes * kReadingBytesPerFileByte > cap && seen.reading > 1)
      seen.over_cap = true;
    seen.changed.notify_all();
    // Give another reader the chance to start beside this one, if the cap lets it.
    seen.changed.wait_for(lock, std::chrono::milliseconds(20), [&] { return seen.reading > 1; });
    --seen.reading;
    seen.bytes -= size;
    return Extraction{"words", {}, Outcome::ok(), {}};
  };
  auto done = extract_pending_quiet(db.library(), extract::kApplicationLimits, cancel, extract,
                                    ReadAhead{6, cap});
  ASSERT_TRUE(done);
  EXPECT_EQ(*done, sizes.size());
  EXPECT_FALSE(seen.over_cap);
  EXPECT_LE(seen.most_reading, 2u);
  EXPECT_EQ(db.number("SELECT count(*) FROM files WHERE extract = 'ok'"),
            static_cast<std::int64_t>(sizes.size()));
}

// An exception from the extraction leaves the pass as it did when the pass read on its own
// thread; the files stored before it stay stored and the rest stay queued.
TEST_F(ReadingAtOnceTest, AnExtractionThatThrowsEndsThePass) {
  queue({1, 2, 3, 4, 5, 6});
  ExtractFn extract = [](const std::filesystem::path& path, extract::ExtractLimits) -> Extraction {
    if (std::filesystem::file_size(path) == 3)
      throw std::runtime_error("out of luck");
    return Extraction{"words", {}, Outcome::ok(), {}};
  };
  EXPECT_THROW((void)extract_pending_quiet(db.library(), extract::kApplicationLimits, cancel,
                                           extract, ReadAhead{4, kReadAheadByteCap}),
               std::runtime_error);
  EXPECT_EQ(db.number("SELECT count(*) FROM files WHERE extract = 'ok'"), 2);
  EXPECT_EQ(db.number("SELECT count(*) FROM files WHERE extract IS NULL"), 4);
}

} // namespace
} // namespace vemra::index
