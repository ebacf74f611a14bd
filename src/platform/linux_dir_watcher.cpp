// The recursive watcher on inotify: one inotify instance per watcher with one watch per folder,
// and a thread that reads its events. inotify is not recursive by itself, so folders created or
// moved in get their watches here as their events arrive; a lost queue (IN_Q_OVERFLOW) walks
// the tree again, since folders may have appeared unseen.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/dir_watcher.h"

namespace vemra::platform {
namespace {

// Every kind of change to the entries of a folder, and to the folder itself. IN_EXCL_UNLINK keeps
// files deleted while open from reporting later writes; IN_ONLYDIR refuses a file that took a
// folder's name meanwhile.
constexpr std::uint32_t kFolderMask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE |
                                      IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB | IN_DELETE_SELF |
                                      IN_MOVE_SELF | IN_ONLYDIR | IN_EXCL_UNLINK;

// Large enough for hundreds of events per read; inotify never splits one event across reads.
constexpr std::size_t kEventBufferBytes = 64 * 1024;

std::string os_error_text(int e) {
  return std::system_category().message(e) + " (os error " + std::to_string(e) + ")";
}

std::string join(const std::string& dir, std::string_view name) {
  std::string out = dir;
  if (out.empty() || out.back() != '/')
    out += '/';
  out += name;
  return out;
}

bool is_folder_entry(DIR* dir, const dirent& entry) {
  if (entry.d_type == DT_DIR)
    return true;
  if (entry.d_type != DT_UNKNOWN)
    return false;
  struct stat st {};
  return ::fstatat(::dirfd(dir), entry.d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISDIR(st.st_mode);
}

class InotifyWatcher final : public DirWatcher {
public:
  InotifyWatcher(std::string root, WatchHandler handler, WatchOptions options)
      : root_(std::move(root)), handler_(std::move(handler)), options_(options) {}

  ~InotifyWatcher() override {
    if (thread_.joinable()) {
      const std::uint64_t one = 1;
      // The thread polls this descriptor too; a failed write could only mean it is gone already.
      [[maybe_unused]] ssize_t written = ::write(wake_, &one, sizeof one);
      thread_.join();
    }
    if (inotify_ >= 0)
      ::close(inotify_);
    if (wake_ >= 0)
      ::close(wake_);
  }

  vemra::expected<void, std::string> start() {
    inotify_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (inotify_ < 0)
      return vemra::unexpected(os_error_text(errno));
    wake_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wake_ < 0)
      return vemra::unexpected(os_error_text(errno));
    if (auto added = add_tree(root_, true); !added)
      return added;
    try {
      thread_ = std::thread([this] {
        try {
          run();
        } catch (...) {
          // The watch ends quietly: the folder monitor notices nothing, but the next scan run
          // of the folder still brings its index up to date.
        }
      });
    } catch (const std::system_error& e) {
      return vemra::unexpected(std::string(e.what()));
    }
    return {};
  }

private:
  // Watches `top` and every folder below it. Only the root's own failure and a reached limit are
  // errors: a folder that vanished or is closed to us meanwhile is left out.
  vemra::expected<void, std::string> add_tree(const std::string& top, bool is_root) {
    std::vector<std::string> pending{top};
    bool first = true;
    while (!pending.empty()) {
      std::string path = std::move(pending.back());
      pending.pop_back();
      const bool root_itself = is_root && first;
      first = false;
      const int wd = ::inotify_add_watch(inotify_, path.c_str(),
                                         kFolderMask | (root_itself ? 0 : IN_DONT_FOLLOW));
      if (wd < 0) {
        const int e = errno;
        if (e == ENOSPC)
          return vemra::unexpected(std::string(kWatchLimitText));
        if (root_itself)
          return vemra::unexpected(os_error_text(e));
        continue;
      }
      if (!folders_.contains(wd) && options_.max_folders != 0 &&
          folders_.size() >= options_.max_folders) {
        ::inotify_rm_watch(inotify_, wd);
        return vemra::unexpected(std::string(kWatchLimitText));
      }
      folders_[wd] = path;
      DIR* dir = ::opendir(path.c_str());
      if (dir == nullptr)
        continue;
      while (const dirent* entry = ::readdir(dir)) {
        std::string_view name = entry->d_name;
        if (name == "." || name == "..")
          continue;
        if (is_folder_entry(dir, *entry))
          pending.push_back(join(path, name));
      }
      ::closedir(dir);
    }
    return {};
  }

  // Drops the watches of `top` and of every folder below it (it was moved away).
  void forget_tree(const std::string& top) {
    const std::string below = join(top, "");
    for (auto it = folders_.begin(); it != folders_.end();) {
      if (it->second == top || it->second.starts_with(below)) {
        ::inotify_rm_watch(inotify_, it->first);
        it = folders_.erase(it);
      } else {
        ++it;
      }
    }
  }

  void run() {
    alignas(inotify_event) char buffer[kEventBufferBytes];
    pollfd fds[2] = {{inotify_, POLLIN, 0}, {wake_, POLLIN, 0}};
    for (;;) {
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR)
          continue;
        return;
      }
      if (fds[1].revents != 0)
        return;
      if (fds[0].revents & POLLIN) {
        for (;;) {
          const ssize_t n = ::read(inotify_, buffer, sizeof buffer);
          if (n <= 0)
            break;
          for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            handle(*event);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
          }
        }
      }
      if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL))
        return;
    }
  }

  void handle(const inotify_event& event) {
    if (event.mask & IN_Q_OVERFLOW) {
      // Folders made while the queue was full have no watch yet. A limit reached here only
      // leaves them unwatched.
      (void)add_tree(root_, true);
      notify(WatchNotice::Overflow, root_);
      return;
    }
    if (event.mask & IN_IGNORED) {
      folders_.erase(event.wd);
      return;
    }
    auto it = folders_.find(event.wd);
    if (it == folders_.end())
      return; // a watch dropped a moment ago
    std::string path = event.len > 0 ? join(it->second, event.name) : it->second;
    if (event.len > 0 && (event.mask & IN_ISDIR)) {
      // A folder made with its files already in it: the walk picks up its sub-folders, and
      // the rescan this change causes reads its files.
      if (event.mask & (IN_CREATE | IN_MOVED_TO))
        (void)add_tree(path, false);
      else if (event.mask & IN_MOVED_FROM)
        forget_tree(path);
    }
    notify(WatchNotice::Change, path);
  }

  void notify(WatchNotice notice, const std::string& path) noexcept {
    try {
      handler_(notice, path);
    } catch (...) {
      // The handler's failure stays with it; the watch goes on.
    }
  }

  const std::string root_;
  const WatchHandler handler_;
  const WatchOptions options_;
  int inotify_ = -1;
  int wake_ = -1;
  // Watch descriptor to folder path: filled by start(), then touched only by the thread.
  std::unordered_map<int, std::string> folders_;
  std::thread thread_;
};

} // namespace

vemra::expected<std::unique_ptr<DirWatcher>, std::string>
watch_tree(const std::string& root, WatchHandler handler, WatchOptions options) {
  auto watcher = std::make_unique<InotifyWatcher>(root, std::move(handler), options);
  if (auto started = watcher->start(); !started)
    return vemra::unexpected(std::move(started).error());
  return std::unique_ptr<DirWatcher>(std::move(watcher));
}

} // namespace vemra::platform
