// The least a no-change rescan of a folder can cost on this machine, as a reference for it: one
// thread reads the folder's stored rows from the library (the same columns, with the same page
// cache, as the scan), while the other lists the folder's directories and reads every file's
// metadata by name in its open directory; once the rows are in, both list and read, a directory
// at a time. Nothing is compared, kept or written. The time is taken from opening the library to
// the last metadata read, to be set beside the rescan's from opening the library to closing it.
//
//   metadata_floor <folder> <database>
#include <dirent.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// The directories left to list, shared by the threads; the walk is over when none is left and no
// thread is listing one (which could add more).
class Directories {
public:
  explicit Directories(std::string root) { left_.push_back(std::move(root)); }

  // Lists and reads directories until none is left; returns the files read.
  std::size_t work() {
    std::size_t files = 0;
    std::vector<std::string> found;
    std::string dir;
    while (take(dir)) {
      found.clear();
      files += read(dir, found);
      give(found);
    }
    return files;
  }

private:
  bool take(std::string& dir) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !left_.empty() || listing_ == 0; });
    if (left_.empty())
      return false;
    dir = std::move(left_.back());
    left_.pop_back();
    ++listing_;
    return true;
  }

  void give(std::vector<std::string>& found) {
    {
      const std::lock_guard lock(mutex_);
      for (std::string& dir : found)
        left_.push_back(std::move(dir));
      --listing_;
    }
    changed_.notify_all();
  }

  // The metadata of each file of `dir`, as the scan asks for it; its subdirectories go to `found`.
  static std::size_t read(const std::string& dir, std::vector<std::string>& found) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
      return 0;
    DIR* listing = ::fdopendir(fd);
    if (listing == nullptr) {
      ::close(fd);
      return 0;
    }
    std::size_t files = 0;
    while (const dirent* entry = ::readdir(listing)) {
      if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
        continue;
      if (entry->d_type == DT_DIR) {
        found.push_back(dir + "/" + entry->d_name);
        continue;
      }
      struct statx meta {};
      if (::statx(fd, entry->d_name, AT_SYMLINK_NOFOLLOW,
                  STATX_TYPE | STATX_SIZE | STATX_MTIME | STATX_BTIME, &meta) != 0)
        continue;
      // A file system that leaves the type out of its listings: the read tells it.
      if (entry->d_type == DT_UNKNOWN && S_ISDIR(meta.stx_mode))
        found.push_back(dir + "/" + entry->d_name);
      else
        ++files;
    }
    ::closedir(listing);
    return files;
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> left_;
  int listing_ = 0;
};

// The folder's stored rows, read as the scan reads them; their count, or -1 when they cannot be.
long read_rows(const char* database, const std::string& folder) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(database, &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return -1;
  }
  long rows = -1;
  sqlite3_stmt* stmt = nullptr;
  // The scan's page cache while its rows load.
  if (sqlite3_exec(db, "PRAGMA cache_size = -256", nullptr, nullptr, nullptr) == SQLITE_OK &&
      sqlite3_prepare_v2(db,
                         "SELECT path, id, size, modified, hash, state, kind FROM files "
                         "WHERE folder_id = (SELECT id FROM folders WHERE path = ?1)",
                         -1, &stmt, nullptr) == SQLITE_OK &&
      sqlite3_bind_text(stmt, 1, folder.data(), static_cast<int>(folder.size()), SQLITE_STATIC) ==
          SQLITE_OK) {
    // The paths are copied out, as the scan keeps them; the other columns are read as it reads
    // them (of the hash, only whether there is one).
    std::string paths;
    paths.reserve(std::size_t{1} << 20);
    rows = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      paths.append(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)),
                   static_cast<std::size_t>(sqlite3_column_bytes(stmt, 0)));
      for (int column = 1; column <= 3; ++column)
        (void)sqlite3_column_int64(stmt, column);
      (void)sqlite3_column_type(stmt, 4);
      (void)sqlite3_column_text(stmt, 5);
      (void)sqlite3_column_text(stmt, 6);
      ++rows;
    }
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return rows;
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: metadata_floor <folder> <database>\n");
    return 2;
  }
  const std::string folder = argv[1];
  const auto begin = std::chrono::steady_clock::now();
  Directories directories(folder);
  long rows = -1;
  std::size_t their_files = 0;
  std::thread rows_thread([&] {
    rows = read_rows(argv[2], folder);
    their_files = directories.work();
  });
  const std::size_t files = directories.work();
  rows_thread.join();
  const auto end = std::chrono::steady_clock::now();
  if (rows < 0) {
    std::fprintf(stderr, "the library's rows cannot be read\n");
    return 1;
  }
  // The time first, as scan_bench gives its own, so that run.sh reads both alike.
  std::printf("seconds %.4f rows %ld files %zu\n",
              std::chrono::duration<double>(end - begin).count(), rows, files + their_files);
  return 0;
}
