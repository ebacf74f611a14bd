#include "app/pdf_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <memory>
#include <vector>

#include "app/app_state.h"
#include "app/pdf_range.h"
#include "app/thread_start.h"
#include "base/ascii.h"
#include "base/utf8.h"
#include "index/file_rows.h"
#include "shell/secret.h"

namespace vemra::app {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view kHeadEnd = "\r\n\r\n";

// Closes the descriptor when it goes.
class Descriptor {
public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0)
      ::close(fd_);
  }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

private:
  int fd_;
};

// Sends everything; a client that hung up gives an error here, never SIGPIPE.
bool send_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t sent = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR)
      continue;
    if (sent <= 0)
      return false;
    data.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

bool set_timeout(int fd, int option, std::chrono::seconds limit) {
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(limit.count());
  return ::setsockopt(fd, SOL_SOCKET, option, &tv, sizeof tv) == 0;
}

struct RequestHead {
  std::string method;
  std::string target;
  std::optional<std::string> host;
  int hosts = 0; // Host lines
  std::optional<std::string> range;
  bool has_body = false; // a Content-Length other than 0, or a Transfer-Encoding
};

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  for (;;) {
    const std::size_t end = text.find("\r\n");
    lines.push_back(text.substr(0, end));
    if (end == std::string_view::npos)
      return lines;
    text.remove_prefix(end + 2);
  }
}

// One request's head, without its blank line: what follows the blank line is the next request's.
RequestHead parse_head(const std::string& decoded) {
  RequestHead head;
  const std::vector<std::string_view> lines = split_lines(decoded);
  const std::string_view request_line = lines.front();
  const std::size_t first_space = request_line.find(' ');
  head.method = std::string(request_line.substr(0, first_space));
  if (first_space != std::string_view::npos) {
    std::string_view rest = request_line.substr(first_space + 1);
    head.target = std::string(rest.substr(0, rest.find(' ')));
  }
  // Every later line with a colon is a header; of two Ranges the last counts.
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::size_t colon = lines[i].find(':');
    if (colon == std::string_view::npos)
      continue;
    std::string name(vemra::trim_white_space(lines[i].substr(0, colon)));
    for (char& c : name)
      c = ascii_lower(c);
    std::string value(vemra::trim_white_space(lines[i].substr(colon + 1)));
    if (name == "host") {
      head.host = std::move(value);
      ++head.hosts;
    } else if (name == "range") {
      head.range = std::move(value);
    } else if (name == "content-length") {
      head.has_body = head.has_body || value != "0";
    } else if (name == "transfer-encoding") {
      head.has_body = true;
    }
  }
  return head;
}

// The document id of "/{token}/{digits}.pdf" (the query already cut off), or none.
std::optional<std::int64_t> document_id(std::string_view path, const std::string& token) {
  constexpr std::string_view kExtension = ".pdf";
  if (path.size() < 1 + token.size() + 1 || path[0] != '/' ||
      !shell::same_secret(path.substr(1, token.size()), token) || path[1 + token.size()] != '/')
    return std::nullopt;
  path.remove_prefix(token.size() + 2);
  if (path.size() <= kExtension.size() ||
      path.substr(path.size() - kExtension.size()) != kExtension)
    return std::nullopt;
  path.remove_suffix(kExtension.size());
  for (char c : path) {
    if (c < '0' || c > '9')
      return std::nullopt;
  }
  return parse_unsigned_decimal<std::int64_t>(path);
}

// Copies [start, start + length) of the file to the socket through one buffer; false when the
// body ended short (the file shrank) or could not be sent.
bool send_body(int socket, int file, std::uint64_t start, std::uint64_t length) {
  if (::lseek(file, static_cast<off_t>(start), SEEK_SET) < 0)
    return false;
  std::unique_ptr<char[]> buffer(new char[kPdfCopyBuffer]);
  while (length > 0) {
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(length, kPdfCopyBuffer));
    const ssize_t got = ::read(file, buffer.get(), want);
    if (got < 0 && errno == EINTR)
      continue;
    if (got <= 0)
      return false;
    if (!send_all(socket, std::string_view(buffer.get(), static_cast<std::size_t>(got))))
      return false;
    length -= static_cast<std::uint64_t>(got);
  }
  return true;
}

// What every request of one server reads; fixed at its start.
struct Site {
  std::string token;
  std::uint16_t port = 0;
  PdfLookup lookup;
};

// Whether the next request's head is at hand behind the one being answered: among what came with
// it, or among what has arrived since (read without waiting). A request that comes later finds
// the connection closed, and the client sends it again on a new one.
bool next_head_at_hand(int fd, std::string& received) {
  if (received.find(kHeadEnd) != std::string::npos)
    return true;
  if (received.size() > kPdfHeadLimit)
    return false;
  char piece[kPdfHeadReadSize];
  const ssize_t got = ::recv(fd, piece, sizeof piece, MSG_DONTWAIT);
  if (got <= 0)
    return false;
  received.append(piece, static_cast<std::size_t>(got));
  return received.find(kHeadEnd) != std::string::npos;
}

// Answers one request; true when the connection goes on with the next one, received behind it.
// Refusals end the connection.
bool answer_request(int fd, const Site& site, const RequestHead& head, std::string& received) {
  if (head.method != "GET" && head.method != "HEAD") {
    write_status_only(fd, 405, "Method Not Allowed");
    return false;
  }
  // With two Hosts, which one the request was meant for is anybody's guess.
  if (head.hosts > 1) {
    write_status_only(fd, 400, "Bad Request");
    return false;
  }
  if (!head.host || *head.host != "127.0.0.1:" + std::to_string(site.port)) {
    write_status_only(fd, 403, "Forbidden");
    return false;
  }
  const std::string_view target = head.target;
  const std::optional<std::int64_t> id =
      document_id(target.substr(0, target.find('?')), site.token);
  const std::optional<StoredPdf> stored = id ? site.lookup(*id) : std::nullopt;
  if (!stored) {
    write_status_only(fd, 404, "Not Found");
    return false;
  }
  Descriptor file(open_library_file(stored->path));
  if (file.get() < 0) {
    write_status_only(fd, 404, "Not Found");
    return false;
  }
  struct stat info {};
  if (::fstat(file.get(), &info) != 0)
    return false;
  // A pipe or a device in the document's place, or a file other than the one the library stored
  // (put there since the scan, before the watcher has told the library), is not served.
  if (!is_stored_file(info, stored->size, stored->modified)) {
    write_status_only(fd, 404, "Not Found");
    return false;
  }
  const auto size = static_cast<std::uint64_t>(info.st_size);

  std::uint64_t start = 0;
  std::uint64_t end = size == 0 ? 0 : size - 1;
  bool partial = false;
  if (head.range) {
    auto range = parse_range(*head.range, size);
    if (!range) {
      send_all(fd, "HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */" +
                       std::to_string(size) + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
      return false;
    }
    start = range->start;
    end = range->end;
    partial = true;
  }
  const std::uint64_t length = size == 0 ? 0 : end - start + 1;
  // A request with a body is the last: where its body ends is not looked for.
  const bool more = !head.has_body && next_head_at_hand(fd, received);

  std::string answer = partial ? "HTTP/1.1 206 Partial Content\r\n" : "HTTP/1.1 200 OK\r\n";
  answer += "Content-Type: application/pdf\r\nAccept-Ranges: bytes\r\nContent-Length: ";
  answer += std::to_string(length);
  answer += "\r\n";
  if (partial) {
    answer += "Content-Range: bytes " + std::to_string(start) + "-" + std::to_string(end) + "/" +
              std::to_string(size) + "\r\n";
  }
  answer += "Cache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\n";
  answer += more ? "\r\n" : "Connection: close\r\n\r\n";
  if (!send_all(fd, answer))
    return false;
  if (head.method == "HEAD" || length == 0)
    return more;
  return send_body(fd, file.get(), start, length) && more;
}

// Serves the requests of one connection whose first head has arrived, in the order received.
void handle_pdf_connection(int fd, const Site& site, std::string received) {
  if (!set_timeout(fd, SO_SNDTIMEO, kPdfSendTimeout))
    return;
  for (;;) {
    const std::size_t end = received.find(kHeadEnd);
    if (end == std::string::npos)
      return;
    const RequestHead head = parse_head(utf8_lossy(std::string_view(received).substr(0, end)));
    received.erase(0, end + kHeadEnd.size());
    if (!answer_request(fd, site, head, received))
      return;
  }
}

// The requests being served, and the descriptor through which a request's thread that ends wakes
// the head reader to hand its place on.
struct Slots {
  std::atomic<int> busy{0};
  int wake = -1; // an eventfd

  Slots() = default;
  Slots(const Slots&) = delete;
  Slots& operator=(const Slots&) = delete;
  ~Slots() {
    if (wake >= 0)
      ::close(wake);
  }

  void release() {
    busy.fetch_sub(1);
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(wake, &one, sizeof one);
  }
};

// The listener's thread: takes every connection there is room for and reads the request heads of
// all of them without waiting on any, so that idle connections hold no thread. A connection whose
// head has arrived goes to a thread of its own once fewer than kMaxPdfRequests are served.
class HeadReader {
public:
  HeadReader(int listener, std::shared_ptr<const Site> site, PdfHeadTimes times)
      : listener_(listener), site_(std::move(site)), times_(times),
        slots_(std::make_shared<Slots>()) {}

  bool ready() {
    slots_->wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    return slots_->wake >= 0;
  }

  [[noreturn]] void run() {
    std::vector<pollfd> polled;
    std::vector<std::size_t> polled_heads; // index into held_ of polled[2 + i]
    for (;;) {
      const Clock::time_point now = Clock::now();
      cut_off_late(now);
      hand_on();
      const bool listening = may_accept(now);

      polled.assign({{slots_->wake, POLLIN, 0}, {listening ? listener_ : -1, POLLIN, 0}});
      polled_heads.clear();
      for (std::size_t i = 0; i < held_.size(); ++i) {
        if (!held_[i].complete) {
          polled.push_back({held_[i].fd, POLLIN, 0});
          polled_heads.push_back(i);
        }
      }
      const int ready = ::poll(polled.data(), polled.size(), timeout(now, listening));
      if (ready < 0)
        continue; // a signal: look again
      if (polled[0].revents != 0) {
        std::uint64_t count = 0;
        [[maybe_unused]] const ssize_t got = ::read(slots_->wake, &count, sizeof count);
      }
      for (std::size_t i = 0; i < polled_heads.size(); ++i) {
        if (polled[2 + i].revents != 0)
          read_more(held_[polled_heads[i]]);
      }
      std::erase_if(held_, [](const Held& h) { return h.fd < 0; });
      if (listening && polled[1].revents != 0)
        accept_waiting();
    }
  }

private:
  struct Held {
    int fd;
    Clock::time_point since; // accepted
    std::string received;
    bool complete = false; // its head has arrived; it waits for a thread and is never cut off
  };

  // Closes a head's connection without an answer; it leaves held_ at the next sweep.
  static void drop(Held& held) {
    ::close(held.fd);
    held.fd = -1;
  }

  // The oldest head still arriving that has taken longer than the stalled time, or none.
  Held* stalled_head(Clock::time_point now) {
    for (Held& h : held_) {
      if (!h.complete)
        return now - h.since >= times_.stalled ? &h : nullptr;
    }
    return nullptr;
  }

  void cut_off_late(Clock::time_point now) {
    for (Held& h : held_) {
      if (!h.complete && now - h.since >= times_.deadline)
        drop(h); // swept by hand_on, which runs next
    }
  }

  // Hands the connections whose head has arrived to threads of their own, in the order they came.
  void hand_on() {
    for (Held& h : held_) {
      if (!h.complete)
        continue;
      if (slots_->busy.load() >= kMaxPdfRequests)
        break; // a place given back wakes the reader, which hands on from the first again
      slots_->busy.fetch_add(1);
      const int fd = std::exchange(h.fd, -1);
      auto started =
          start_detached(kRequestThreadStack, [fd, site = site_, slots = slots_,
                                               received = std::move(h.received)]() mutable {
            {
              Descriptor connection(fd);
              handle_pdf_connection(connection.get(), *site, std::move(received));
            }
            slots->release();
          });
      if (!started) {
        // The body never ran: the connection and its place are still the reader's to give back.
        ::close(fd);
        slots_->busy.fetch_sub(1);
      }
    }
    std::erase_if(held_, [](const Held& h) { return h.fd < 0; });
  }

  // A new connection is taken while there is room, or when a stalled head can give up its place;
  // never during the pause after a failed accept.
  bool may_accept(Clock::time_point now) {
    if (now < accept_after_)
      return false;
    return held_.size() < kMaxPdfHeldConnections || stalled_head(now) != nullptr;
  }

  // Until the next head's deadline, the next head to become stalled while every place is held, or
  // the end of an accept pause: the poll's time-out in milliseconds, -1 for none.
  int timeout(Clock::time_point now, bool listening) const {
    Clock::time_point next = Clock::time_point::max();
    bool first_head = true;
    for (const Held& h : held_) {
      if (h.complete)
        continue;
      next = std::min(next, h.since + times_.deadline);
      if (first_head && !listening && held_.size() >= kMaxPdfHeldConnections)
        next = std::min(next, h.since + times_.stalled);
      first_head = false;
    }
    if (!listening && now < accept_after_)
      next = std::min(next, accept_after_);
    if (next == Clock::time_point::max())
      return -1;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(next - now).count();
    return static_cast<int>(std::clamp<long long>(left, 0, 60'000));
  }

  // A head is accepted when its blank line arrives within the first kPdfHeadLimit bytes and one
  // further read; what came after the blank line is kept for the next request.
  static void read_more(Held& h) {
    char piece[kPdfHeadReadSize];
    const ssize_t got = ::recv(h.fd, piece, sizeof piece, MSG_DONTWAIT);
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
      return;
    // The peer went, the read failed, or the head grew past the limit.
    if (got <= 0 || h.received.size() > kPdfHeadLimit) {
      drop(h);
      return;
    }
    const std::size_t from = h.received.size() < 3 ? 0 : h.received.size() - 3;
    h.received.append(piece, static_cast<std::size_t>(got));
    h.complete = h.received.find(kHeadEnd, from) != std::string::npos;
  }

  void accept_waiting() {
    for (;;) {
      const Clock::time_point now = Clock::now();
      Held* stalled = nullptr;
      if (held_.size() >= kMaxPdfHeldConnections) {
        stalled = stalled_head(now);
        if (!stalled)
          return;
      }
      const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) {
        const int error_number = errno;
        if (error_number == EAGAIN || error_number == EWOULDBLOCK)
          return;
        accept_after_ = now + backoff_.after_failure(error_number);
        return;
      }
      backoff_.after_success();
      if (stalled) {
        drop(*stalled);
        std::erase_if(held_, [](const Held& h) { return h.fd < 0; });
      }
      held_.push_back(Held{fd, now, {}, false});
    }
  }

  const int listener_;
  const std::shared_ptr<const Site> site_;
  const PdfHeadTimes times_;
  const std::shared_ptr<Slots> slots_;
  std::vector<Held> held_; // in the order accepted
  AcceptBackoff backoff_;
  Clock::time_point accept_after_{};
};

} // namespace

std::chrono::milliseconds AcceptBackoff::after_failure(int error_number) {
  switch (error_number) {
  // The connection went away before it was taken, or a signal came: try again at once.
  case EINTR:
  case ECONNABORTED:
  case EPROTO:
    return std::chrono::milliseconds(0);
  default:
    break;
  }
  const std::chrono::milliseconds wait = next_;
  next_ = std::min(next_ * 2, kLongest);
  return wait;
}

bool write_status_only(int fd, int code, std::string_view reason) {
  return send_all(fd, "HTTP/1.1 " + std::to_string(code) + " " + std::string(reason) +
                          "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
}

std::optional<StoredPdf> pdf_lookup_path(const shell::AppHandle& app, std::int64_t id) {
  auto state = app.try_state<AppState>();
  if (!state)
    return std::nullopt;
  auto row = index::file_by_id(*state->db, id);
  if (!row || row->state != index::Availability::Ok || row->kind != index::DocKind::Pdf)
    return std::nullopt;
  return StoredPdf{std::filesystem::path(row->path), static_cast<std::uint64_t>(row->size),
                   row->modified};
}

std::optional<PdfServer> start_pdf_server(shell::AppHandle app) {
  auto server = start_pdf_server_with([app](std::int64_t id) { return pdf_lookup_path(app, id); });
  if (server)
    app.allow_loopback_frames(server->port);
  return server;
}

std::optional<PdfServer> start_pdf_server_with(PdfLookup lookup, PdfHeadTimes times) {
  Descriptor listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (listener.get() < 0)
    return std::nullopt;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = 0;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener.get(), SOMAXCONN) != 0)
    return std::nullopt;
  socklen_t length = sizeof address;
  if (::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
    return std::nullopt;
  std::optional<std::string> token = shell::random_token();
  if (!token)
    return std::nullopt;

  PdfServer server{*token, ntohs(address.sin_port)};
  auto reader = std::make_shared<HeadReader>(
      listener.get(),
      std::make_shared<const Site>(Site{server.token, server.port, std::move(lookup)}), times);
  if (!reader->ready())
    return std::nullopt;
  auto started = start_detached(kRequestThreadStack, [reader] { reader->run(); });
  if (!started)
    return std::nullopt;
  // The listener is the reader's now, for the life of the process.
  listener.release();
  return server;
}

std::string pdf_address(const PdfServer& server, std::int64_t id) {
  return "http://127.0.0.1:" + std::to_string(server.port) + "/" + server.token + "/" +
         std::to_string(id) + ".pdf";
}

std::optional<std::string> pdf_url(const shell::AppHandle& app, std::int64_t id) {
  auto server = app.try_state<PdfServer>();
  if (!server)
    return std::nullopt;
  return pdf_address(*server, id);
}

} // namespace vemra::app
