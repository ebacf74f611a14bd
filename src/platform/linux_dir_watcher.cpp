// The recursive watcher on inotify. The system allows each user only a few inotify instances
// (128 by default), so every watcher of the process shares one instance and one thread that reads
// its events and hands each to the watchers that hold its watch descriptor; the instance closes
// when the last watcher goes. Each watcher keeps one watch per folder of its tree. inotify is not
// recursive by itself, so folders created or moved in get their watches here as their events
// arrive; a lost queue (IN_Q_OVERFLOW, one queue for all watchers) walks every tree again, since
// folders may have appeared unseen.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/dir_watcher.h"

namespace vemra::platform {
namespace {

// Every kind of change to the entries of a folder, and to the folder itself. IN_EXCL_UNLINK keeps
// files deleted while open from reporting later writes; IN_ONLYDIR refuses a file that took a
// folder's name meanwhile. Every watcher asks for the same mask, so a folder watched by two of
// them (one watch descriptor in the shared instance) reports the same to both.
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

// Failures that mean the system ran out of watches or descriptors, not that one folder is gone
// or closed to us: a tree met with one of them is not fully watched.
bool is_exhaustion(int e) {
  return e == ENOSPC || e == ENOMEM || e == EMFILE || e == ENFILE;
}

std::string exhaustion_text(int e) {
  return e == ENOSPC ? std::string(kWatchLimitText) : os_error_text(e);
}

class InotifyWatcher;

// The process's inotify instance and its reader thread. `table` guards the descriptor table and
// every watcher's folder map; `dispatch` is held while the thread hands events to watchers, so a
// watcher going away can wait until no call into it is under way.
class InotifyHub {
public:
  // The running instance, or a new one when none runs.
  static vemra::expected<std::shared_ptr<InotifyHub>, std::string> acquire();

  InotifyHub() = default;
  InotifyHub(const InotifyHub&) = delete;
  InotifyHub& operator=(const InotifyHub&) = delete;
  ~InotifyHub();

  int fd() const { return inotify_; }
  bool on_reader_thread() const { return std::this_thread::get_id() == thread_.get_id(); }
  // Waits until the reader thread is between two dispatches.
  void wait_for_dispatch() { std::lock_guard lock(dispatch_); }

  // All below with `table` held.
  void enlist(InotifyWatcher* watcher) { watchers_.push_back(watcher); }
  void delist(InotifyWatcher* watcher) { std::erase(watchers_, watcher); }
  void attach(int wd, InotifyWatcher* watcher);
  // Drops the watcher's hold on `wd`; the watch itself goes with the last holder.
  void detach(int wd, InotifyWatcher* watcher);
  bool held(int wd) const { return by_wd_.contains(wd); }

  std::mutex table;

private:
  vemra::expected<void, std::string> start();
  void run();
  void dispatch(const inotify_event& event);

  int inotify_ = -1;
  int wake_ = -1;
  std::thread thread_;
  std::mutex dispatch_;
  std::unordered_map<int, std::vector<InotifyWatcher*>> by_wd_;
  std::vector<InotifyWatcher*> watchers_;
};

class InotifyWatcher final : public DirWatcher {
public:
  InotifyWatcher(std::shared_ptr<InotifyHub> hub, std::string root, WatchHandler handler,
                 WatchOptions options)
      : hub_(std::move(hub)), root_(std::move(root)), handler_(std::move(handler)),
        options_(options) {}

  ~InotifyWatcher() override {
    {
      std::lock_guard lock(hub_->table);
      closing_ = true;
      for (const auto& [wd, path] : folders_)
        hub_->detach(wd, this);
      folders_.clear();
      hub_->delist(this);
    }
    // An event taken from the table before the lines above may still be on its way to this
    // watcher; once the reader is between dispatches, nothing can reach it any more.
    if (!hub_->on_reader_thread())
      hub_->wait_for_dispatch();
  }

  vemra::expected<void, std::string> start() {
    {
      std::lock_guard lock(hub_->table);
      hub_->enlist(this);
    }
    return add_tree(root_, true);
  }

  // On the reader thread, for an event of a watch descriptor this watcher holds.
  void on_event(const inotify_event& event) {
    std::string path;
    {
      std::lock_guard lock(hub_->table);
      auto it = folders_.find(event.wd);
      if (it == folders_.end())
        return; // a watch dropped a moment ago
      path = event.len > 0 ? join(it->second, event.name) : it->second;
    }
    if (event.len > 0 && (event.mask & IN_ISDIR)) {
      // A folder made with its files already in it: the walk picks up its sub-folders, and
      // the rescan this change causes reads its files.
      if (event.mask & (IN_CREATE | IN_MOVED_TO))
        report_unwatched(add_tree(path, false), path);
      else if (event.mask & IN_MOVED_FROM)
        forget_tree(path);
    }
    notify(WatchNotice::Change, path);
  }

  // On the reader thread, when the shared queue lost events.
  void on_overflow() {
    // Folders made while the queue was full have no watch yet.
    report_unwatched(add_tree(root_, true), root_);
    notify(WatchNotice::Overflow, root_);
  }

  // With `table` held: the system dropped the watch (its folder was deleted or unmounted).
  void forget_watch(int wd) { folders_.erase(wd); }

private:
  // Watches `top` and every folder below it. The root's own failure, a reached limit and
  // running out of descriptors are errors: a folder that vanished or is closed to us meanwhile
  // is left out.
  vemra::expected<void, std::string> add_tree(const std::string& top, bool is_root) {
    std::vector<std::string> pending{top};
    bool first = true;
    while (!pending.empty()) {
      std::string path = std::move(pending.back());
      pending.pop_back();
      const bool root_itself = is_root && first;
      first = false;
      {
        std::lock_guard lock(hub_->table);
        if (closing_)
          return {};
        const int wd = ::inotify_add_watch(hub_->fd(), path.c_str(),
                                           kFolderMask | (root_itself ? 0 : IN_DONT_FOLLOW));
        if (wd < 0) {
          const int e = errno;
          if (is_exhaustion(e))
            return vemra::unexpected(exhaustion_text(e));
          if (root_itself)
            return vemra::unexpected(os_error_text(e));
          continue;
        }
        if (!folders_.contains(wd) && options_.max_folders != 0 &&
            folders_.size() >= options_.max_folders) {
          // Another watcher may hold the same folder: its watch stays.
          if (!hub_->held(wd))
            ::inotify_rm_watch(hub_->fd(), wd);
          return vemra::unexpected(std::string(kWatchLimitText));
        }
        folders_[wd] = path;
        hub_->attach(wd, this);
      }
      DIR* dir = ::opendir(path.c_str());
      if (dir == nullptr) {
        const int e = errno;
        if (is_exhaustion(e))
          return vemra::unexpected(exhaustion_text(e));
        continue;
      }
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

  // A tree that could not be watched whole once the watch runs is a watcher error: its handler
  // hears of it, with the folder where it happened, instead of changes there going unseen.
  void report_unwatched(const vemra::expected<void, std::string>& added, const std::string& path) {
    if (!added)
      notify(WatchNotice::Error, path);
  }

  // Drops the watches of `top` and of every folder below it (it was moved away).
  void forget_tree(const std::string& top) {
    const std::string below = join(top, "");
    std::lock_guard lock(hub_->table);
    for (auto it = folders_.begin(); it != folders_.end();) {
      if (it->second == top || it->second.starts_with(below)) {
        hub_->detach(it->first, this);
        it = folders_.erase(it);
      } else {
        ++it;
      }
    }
  }

  void notify(WatchNotice notice, const std::string& path) noexcept {
    try {
      handler_(notice, path);
    } catch (...) {
      // The handler's failure stays with it; the watch goes on.
    }
  }

  const std::shared_ptr<InotifyHub> hub_;
  const std::string root_;
  const WatchHandler handler_;
  const WatchOptions options_;
  // Watch descriptor to folder path, and whether the watcher is going away: both under the hub's
  // `table`.
  std::unordered_map<int, std::string> folders_;
  bool closing_ = false;
};

vemra::expected<std::shared_ptr<InotifyHub>, std::string> InotifyHub::acquire() {
  // Never destroyed: watchers may go away while the process exits.
  static std::mutex& mutex = *new std::mutex;
  static std::weak_ptr<InotifyHub>& running = *new std::weak_ptr<InotifyHub>;
  std::lock_guard lock(mutex);
  if (auto hub = running.lock())
    return hub;
  auto hub = std::make_shared<InotifyHub>();
  if (auto started = hub->start(); !started)
    return vemra::unexpected(std::move(started).error());
  running = hub;
  return hub;
}

vemra::expected<void, std::string> InotifyHub::start() {
  inotify_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (inotify_ < 0) {
    const int e = errno;
    return vemra::unexpected(e == EMFILE ? std::string(kWatchInstancesText) : os_error_text(e));
  }
  wake_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (wake_ < 0)
    return vemra::unexpected(os_error_text(errno));
  try {
    thread_ = std::thread([this] {
      try {
        run();
      } catch (...) {
        // The watches end quietly: the folder monitor notices nothing, but the next scan run
        // of each folder still brings its index up to date.
      }
    });
  } catch (const std::system_error& e) {
    return vemra::unexpected(std::string(e.what()));
  }
  return {};
}

InotifyHub::~InotifyHub() {
  if (thread_.joinable()) {
    const std::uint64_t one = 1;
    // The thread polls this descriptor too; a failed write could only mean it is gone already.
    [[maybe_unused]] ssize_t written = ::write(wake_, &one, sizeof one);
    if (on_reader_thread())
      thread_.detach();
    else
      thread_.join();
  }
  if (inotify_ >= 0)
    ::close(inotify_);
  if (wake_ >= 0)
    ::close(wake_);
}

void InotifyHub::attach(int wd, InotifyWatcher* watcher) {
  std::vector<InotifyWatcher*>& holders = by_wd_[wd];
  if (std::find(holders.begin(), holders.end(), watcher) == holders.end())
    holders.push_back(watcher);
}

void InotifyHub::detach(int wd, InotifyWatcher* watcher) {
  auto it = by_wd_.find(wd);
  if (it == by_wd_.end())
    return;
  std::erase(it->second, watcher);
  if (it->second.empty()) {
    ::inotify_rm_watch(inotify_, wd);
    by_wd_.erase(it);
  }
}

void InotifyHub::run() {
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
        std::lock_guard lock(dispatch_);
        for (ssize_t at = 0; at < n;) {
          const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
          dispatch(*event);
          at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
      }
    }
    if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL))
      return;
  }
}

void InotifyHub::dispatch(const inotify_event& event) {
  // The watchers are copied out of the table, so that they can change their watches while they
  // handle the event; none of them can finish going away while `dispatch_` is held.
  std::vector<InotifyWatcher*> to;
  {
    std::lock_guard lock(table);
    if (event.mask & IN_Q_OVERFLOW) {
      to = watchers_;
    } else {
      auto it = by_wd_.find(event.wd);
      if (it == by_wd_.end())
        return;
      if (event.mask & IN_IGNORED) {
        for (InotifyWatcher* watcher : it->second)
          watcher->forget_watch(event.wd);
        by_wd_.erase(it);
        return;
      }
      to = it->second;
    }
  }
  for (InotifyWatcher* watcher : to) {
    if (event.mask & IN_Q_OVERFLOW)
      watcher->on_overflow();
    else
      watcher->on_event(event);
  }
}

} // namespace

vemra::expected<std::unique_ptr<DirWatcher>, std::string>
watch_tree(const std::string& root, WatchHandler handler, WatchOptions options) {
  auto hub = InotifyHub::acquire();
  if (!hub)
    return vemra::unexpected(std::move(hub).error());
  auto watcher =
      std::make_unique<InotifyWatcher>(std::move(*hub), root, std::move(handler), options);
  if (auto started = watcher->start(); !started)
    return vemra::unexpected(std::move(started).error());
  return std::unique_ptr<DirWatcher>(std::move(watcher));
}

} // namespace vemra::platform
