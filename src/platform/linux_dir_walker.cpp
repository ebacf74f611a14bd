// Depth-first walk over opendir/readdir. Each level of the walk keeps its listing open while it
// can; when a deeper level needs a handle and the limit is reached, the oldest open listing is
// read to its end into memory and closed, and that level goes on from the copy.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/linux_file_system.h"
#include "platform/path_rules.h"

namespace vemra::platform {
namespace {

std::error_code last_error() {
  return std::error_code(errno, std::system_category());
}

// Writes dir + "/" + name into `out`, reusing its buffer (one walk fills thousands of paths).
void join_into(std::string& out, const std::string& dir, std::string_view name) {
  out.assign(dir);
  if (out.empty() || !is_path_separator(out.back()))
    out += '/';
  out += name;
}

EntryType type_of_mode(mode_t mode) {
  if (S_ISREG(mode))
    return EntryType::File;
  if (S_ISDIR(mode))
    return EntryType::Directory;
  if (S_ISLNK(mode))
    return EntryType::Symlink;
  return EntryType::Other;
}

// One name read from a listing, or the failure of the listing itself (empty name).
struct Child {
  std::string name;
  EntryType type = EntryType::Other;
  std::error_code error;
};

struct Level {
  std::string path;
  DIR* dir = nullptr;       // the open listing; null once read ahead or finished
  std::vector<Child> ahead; // what was read ahead when the listing was closed early
  std::size_t next_ahead = 0;
};

class LinuxDirWalk final : public DirWalk {
public:
  LinuxDirWalk(std::string root, std::size_t max_open)
      : root_(std::move(root)), max_open_(max_open == 0 ? 1 : max_open) {}
  ~LinuxDirWalk() override {
    for (Level& level : levels_)
      if (level.dir != nullptr)
        ::closedir(level.dir);
  }

  bool next(WalkEntry& entry) override {
    entry.path.clear();
    entry.type = EntryType::Other;
    entry.error.clear();
    entry.parent_fd = -1;
    if (!started_) {
      started_ = true;
      return root_entry(entry);
    }
    if (descend_) {
      std::string path = std::move(*descend_);
      descend_.reset();
      if (auto error = open_level(path, levels_.empty())) {
        entry.path = std::move(path);
        entry.error = error;
        return true;
      }
    }
    while (!levels_.empty()) {
      Level& level = levels_.back();
      if (level.next_ahead < level.ahead.size()) {
        Child& child = level.ahead[level.next_ahead++];
        yield(level, child.name, child.type, child.error, entry);
        return true;
      }
      if (level.dir == nullptr) {
        levels_.pop_back();
        continue;
      }
      // Straight from the open listing: the name goes into the entry's path without a copy of
      // its own, and the listing's descriptor comes with it.
      EntryType type = EntryType::Other;
      std::error_code error;
      const char* name = read_listing(level, type, error);
      if (name == nullptr && !error) {
        close_level(level);
        levels_.pop_back();
        continue;
      }
      if (name != nullptr)
        entry.parent_fd = ::dirfd(level.dir);
      yield(level, name == nullptr ? std::string_view() : std::string_view(name), type, error,
            entry);
      return true;
    }
    return false;
  }

private:
  // The root is followed when it is a link, so its type is that of its target.
  bool root_entry(WalkEntry& entry) {
    entry.path = root_;
    struct stat st {};
    if (::stat(root_.c_str(), &st) != 0) {
      entry.error = last_error();
      return true;
    }
    entry.type = type_of_mode(st.st_mode);
    if (entry.type == EntryType::Directory)
      descend_ = root_;
    return true;
  }

  std::error_code open_level(const std::string& path, bool is_root) {
    if (open_count_ >= max_open_)
      read_ahead_oldest();
    // Below the root a directory that was replaced by a link since it was listed is not entered.
    int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (is_root ? 0 : O_NOFOLLOW);
    int fd = ::open(path.c_str(), flags);
    if (fd < 0)
      return last_error();
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
      std::error_code error = last_error();
      ::close(fd);
      return error;
    }
    levels_.push_back(Level{path, dir, {}, 0});
    ++open_count_;
    return {};
  }

  void close_level(Level& level) {
    if (level.dir == nullptr)
      return;
    ::closedir(level.dir);
    level.dir = nullptr;
    --open_count_;
  }

  void read_ahead_oldest() {
    for (Level& level : levels_) {
      if (level.dir == nullptr)
        continue;
      std::vector<Child> rest(level.ahead.begin() + static_cast<std::ptrdiff_t>(level.next_ahead),
                              level.ahead.end());
      for (;;) {
        Child child;
        const char* name = read_listing(level, child.type, child.error);
        if (name == nullptr && !child.error)
          break;
        if (name != nullptr)
          child.name = name;
        rest.push_back(std::move(child));
        if (name == nullptr)
          break;
      }
      level.ahead = std::move(rest);
      level.next_ahead = 0;
      close_level(level);
      return;
    }
  }

  // Fills `entry` with a child of `level`; an empty name stands for the failure of the listing
  // itself, which ends the level.
  void yield(Level& level, std::string_view name, EntryType type, std::error_code error,
             WalkEntry& entry) {
    if (name.empty())
      entry.path.assign(level.path);
    else
      join_into(entry.path, level.path, name);
    entry.type = type;
    entry.error = error;
    if (error) {
      if (name.empty()) {
        close_level(level);
        levels_.pop_back();
      }
    } else if (type == EntryType::Directory) {
      descend_ = entry.path;
    }
  }

  // The next name of an open listing (skipping "." and ".."), valid until the listing is read
  // again, with its type; null at the end of the listing, or with `error` set when the listing
  // failed (the error of a name that cannot be examined comes with the name).
  const char* read_listing(Level& level, EntryType& type, std::error_code& error) {
    for (;;) {
      errno = 0;
      struct dirent* d = ::readdir(level.dir);
      if (d == nullptr) {
        if (errno != 0)
          error = last_error();
        return nullptr;
      }
      std::string_view name = d->d_name;
      if (name == "." || name == "..")
        continue;
      switch (d->d_type) {
      case DT_DIR:
        type = EntryType::Directory;
        break;
      case DT_REG:
        type = EntryType::File;
        break;
      case DT_LNK:
        type = EntryType::Symlink;
        break;
      case DT_UNKNOWN: {
        // Some file systems leave the type to a separate look-up.
        struct stat st {};
        if (::fstatat(::dirfd(level.dir), d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
          error = last_error();
        else
          type = type_of_mode(st.st_mode);
        break;
      }
      default:
        type = EntryType::Other;
        break;
      }
      return d->d_name;
    }
  }

  std::string root_;
  std::size_t max_open_;
  std::size_t open_count_ = 0;
  bool started_ = false;
  std::optional<std::string> descend_; // the directory just yielded, entered on the next call
  std::vector<Level> levels_;
};

} // namespace

LinuxDirWalker::LinuxDirWalker(std::size_t max_open) : max_open_(max_open) {}

bool LinuxDirWalker::can_list(const std::string& path) const {
  DIR* dir = ::opendir(path.c_str());
  if (dir == nullptr)
    return false;
  ::closedir(dir);
  return true;
}

std::unique_ptr<DirWalk> LinuxDirWalker::walk(const std::string& root) const {
  return std::make_unique<LinuxDirWalk>(root, max_open_);
}

} // namespace vemra::platform
