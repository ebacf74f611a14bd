// The Linux child-process runner: posix_spawnp, one pipe per output stream drained with poll
// until both close, then waitpid.
#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>

extern char** environ;

namespace vemra::platform {
namespace {

std::error_code last_error() {
  return std::error_code(errno, std::system_category());
}

class Fd {
public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  int get() const { return fd_; }
  void reset(int fd = -1) {
    if (fd_ >= 0)
      ::close(fd_);
    fd_ = fd;
  }

private:
  int fd_ = -1;
};

struct Pipe {
  Fd read;
  Fd write;
};

vemra::expected<void, std::error_code> open_pipe(Pipe& pipe) {
  int fds[2];
  // Close-on-exec, so that only the descriptors the child is given on purpose reach it.
  if (::pipe2(fds, O_CLOEXEC) != 0)
    return vemra::unexpected(last_error());
  pipe.read.reset(fds[0]);
  pipe.write.reset(fds[1]);
  return {};
}

// posix_spawn's attribute and file-action objects, destroyed whatever happens.
struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  bool actions_ready = false;
  bool attributes_ready = false;
  ~SpawnSetup() {
    if (actions_ready)
      posix_spawn_file_actions_destroy(&actions);
    if (attributes_ready)
      posix_spawnattr_destroy(&attributes);
  }
};

int prepare(SpawnSetup& setup, const Pipe& out, const Pipe& err) {
  if (int rc = posix_spawn_file_actions_init(&setup.actions); rc != 0)
    return rc;
  setup.actions_ready = true;
  if (int rc = posix_spawnattr_init(&setup.attributes); rc != 0)
    return rc;
  setup.attributes_ready = true;
  posix_spawn_file_actions_t* a = &setup.actions;
  for (int rc : {posix_spawn_file_actions_addopen(a, 0, "/dev/null", O_RDONLY, 0),
                 posix_spawn_file_actions_adddup2(a, out.write.get(), 1),
                 posix_spawn_file_actions_adddup2(a, err.write.get(), 2),
                 posix_spawn_file_actions_addclosefrom_np(a, 3)}) {
    if (rc != 0)
      return rc;
  }
  // A signal we ignore (SIGPIPE under some hosts) would stay ignored in the child; give it back
  // its default, and start it with no signal blocked.
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigset_t none;
  sigemptyset(&none);
  if (int rc = posix_spawnattr_setsigdefault(&setup.attributes, &defaults); rc != 0)
    return rc;
  if (int rc = posix_spawnattr_setsigmask(&setup.attributes, &none); rc != 0)
    return rc;
  return posix_spawnattr_setflags(&setup.attributes,
                                  POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
}

// Reads both streams until each is closed; bytes past the cap are read and dropped.
void drain(int out_fd, int err_fd, std::string& output, std::string& errors) {
  std::array<pollfd, 2> fds{pollfd{out_fd, POLLIN, 0}, pollfd{err_fd, POLLIN, 0}};
  std::array<std::string*, 2> sinks{&output, &errors};
  std::array<char, 65536> buffer;
  int open_streams = 2;
  while (open_streams > 0) {
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR)
        continue;
      return; // cannot wait for output any more; the caller still reaps the child
    }
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0)
        continue;
      ssize_t n = ::read(fds[i].fd, buffer.data(), buffer.size());
      if (n < 0 && (errno == EINTR || errno == EAGAIN))
        continue;
      if (n <= 0) {
        fds[i].fd = -1; // poll skips negative descriptors
        --open_streams;
        continue;
      }
      std::string& sink = *sinks[i];
      std::size_t room = kMaxCapturedBytes - sink.size();
      sink.append(buffer.data(), std::min(room, static_cast<std::size_t>(n)));
    }
  }
}

} // namespace

vemra::expected<ProcessExit, std::error_code>
LinuxProcessRunner::run(const std::vector<std::string>& argv) const {
  if (argv.empty() || argv.front().empty())
    return vemra::unexpected(std::make_error_code(std::errc::invalid_argument));

  Pipe out;
  Pipe err;
  if (auto opened = open_pipe(out); !opened)
    return vemra::unexpected(opened.error());
  if (auto opened = open_pipe(err); !opened)
    return vemra::unexpected(opened.error());

  SpawnSetup setup;
  if (int rc = prepare(setup, out, err); rc != 0)
    return vemra::unexpected(std::error_code(rc, std::system_category()));

  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& arg : argv)
    args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);

  pid_t pid = 0;
  // glibc's posix_spawnp reports a program that cannot be executed (not found, not permitted)
  // as its own result, so a failed start never looks like a child that exited.
  if (int rc =
          ::posix_spawnp(&pid, args[0], &setup.actions, &setup.attributes, args.data(), environ);
      rc != 0) {
    return vemra::unexpected(std::error_code(rc, std::system_category()));
  }
  // Our copies of the write ends go, so the reads see the end once the child's are closed.
  out.write.reset();
  err.write.reset();

  ProcessExit exit;
  drain(out.read.get(), err.read.get(), exit.output, exit.errors);
  // Closed before the wait: should draining have stopped early, a child still writing then gets
  // a broken pipe instead of blocking, and the wait ends.
  out.read.reset();
  err.read.reset();

  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR)
      return vemra::unexpected(last_error());
  }
  if (WIFEXITED(status)) {
    exit.code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    exit.signal = WTERMSIG(status);
  }
  return exit;
}

} // namespace vemra::platform
