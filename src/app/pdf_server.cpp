#include "app/pdf_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <semaphore>
#include <thread>
#include <vector>

#include "app/app_state.h"
#include "app/pdf_range.h"
#include "app/thread_start.h"
#include "base/ascii.h"
#include "base/utf8.h"
#include "index/file_rows.h"

namespace vemra::app {
namespace {

constexpr std::size_t kTokenBytes = 16;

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

std::optional<std::string> make_token() {
  unsigned char bytes[kTokenBytes];
  std::size_t filled = 0;
  while (filled < sizeof bytes) {
    const ssize_t got = ::getrandom(bytes + filled, sizeof bytes - filled, 0);
    if (got < 0 && errno == EINTR)
      continue;
    if (got <= 0)
      return std::nullopt;
    filled += static_cast<std::size_t>(got);
  }
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string token;
  for (unsigned char b : bytes) {
    token += kDigits[b >> 4];
    token += kDigits[b & 0x0F];
  }
  return token;
}

// The request head: everything received until a blank line is among it. None when the peer
// went, a read failed or timed out, the head grew past the limit, or it was not all there by the
// deadline: a client dripping a byte now and then would otherwise hold its slot for ever.
std::optional<std::string> read_head(int fd, std::chrono::steady_clock::time_point deadline) {
  std::string held;
  char piece[kPdfHeadReadSize];
  for (;;) {
    if (held.size() >= 4 && held.find("\r\n\r\n") != std::string::npos)
      return held;
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0)
      return std::nullopt;
    pollfd ready{fd, POLLIN, 0};
    const int polled = ::poll(&ready, 1, static_cast<int>(left.count()));
    if (polled < 0 && errno == EINTR)
      continue;
    if (polled <= 0)
      return std::nullopt;
    const ssize_t got = ::recv(fd, piece, sizeof piece, MSG_DONTWAIT);
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
      continue;
    if (got < 0 && errno == EINTR)
      continue;
    if (got <= 0)
      return std::nullopt;
    if (held.size() > kPdfHeadLimit)
      return std::nullopt;
    held.append(piece, static_cast<std::size_t>(got));
  }
}

struct RequestHead {
  std::string method;
  std::string target;
  std::optional<std::string> host;
  std::optional<std::string> range;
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
  // Every later line with a colon is a header, also those after the blank line; the last of a
  // name counts.
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::size_t colon = lines[i].find(':');
    if (colon == std::string_view::npos)
      continue;
    std::string name(vemra::trim_white_space(lines[i].substr(0, colon)));
    for (char& c : name)
      c = ascii_lower(c);
    std::string value(vemra::trim_white_space(lines[i].substr(colon + 1)));
    if (name == "host")
      head.host = std::move(value);
    else if (name == "range")
      head.range = std::move(value);
  }
  return head;
}

} // namespace

bool same_secret(std::string_view given, std::string_view secret) {
  if (given.size() != secret.size())
    return false;
  // Every byte is looked at whatever the first difference, so the time taken tells a local
  // process nothing about how much of its guess was right.
  unsigned char difference = 0;
  for (std::size_t i = 0; i < secret.size(); ++i)
    difference |= static_cast<unsigned char>(given[i] ^ secret[i]);
  return difference == 0;
}

namespace {

// The document id of "/{token}/{digits}.pdf" (the query already cut off), or none.
std::optional<std::int64_t> document_id(std::string_view path, const std::string& token) {
  constexpr std::string_view kExtension = ".pdf";
  if (path.size() < 1 + token.size() + 1 || path[0] != '/' ||
      !same_secret(path.substr(1, token.size()), token) || path[1 + token.size()] != '/')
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

// Copies [start, start + length) of the file to the socket through one buffer.
void send_body(int socket, int file, std::uint64_t start, std::uint64_t length) {
  if (::lseek(file, static_cast<off_t>(start), SEEK_SET) < 0)
    return;
  std::unique_ptr<char[]> buffer(new char[kPdfCopyBuffer]);
  while (length > 0) {
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(length, kPdfCopyBuffer));
    const ssize_t got = ::read(file, buffer.get(), want);
    if (got < 0 && errno == EINTR)
      continue;
    // Nothing more (the file shrank) or a failure: the connection ends here.
    if (got <= 0)
      return;
    if (!send_all(socket, std::string_view(buffer.get(), static_cast<std::size_t>(got))))
      return;
    length -= static_cast<std::uint64_t>(got);
  }
}

// The listener: waits for a free connection slot, then accepts; each connection runs on a
// thread of its own and gives its slot back when it ends.
void pdf_accept_loop(int listener, std::string token, std::uint16_t port, PdfLookup lookup,
                     std::chrono::milliseconds head_deadline) {
  auto slots = std::make_shared<std::counting_semaphore<kMaxPdfConnections>>(kMaxPdfConnections);
  auto shared_lookup = std::make_shared<const PdfLookup>(std::move(lookup));
  auto shared_token = std::make_shared<const std::string>(std::move(token));
  AcceptBackoff backoff;
  for (;;) {
    slots->acquire();
    const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      slots->release();
      const int error_number = errno;
      std::this_thread::sleep_for(backoff.after_failure(error_number));
      continue;
    }
    backoff.after_success();
    auto started = start_detached(kRequestThreadStack, [=] {
      Descriptor connection(fd);
      handle_pdf_connection(connection.get(), port, *shared_token, *shared_lookup, head_deadline);
      slots->release();
    });
    if (!started) {
      // The body never ran: the connection and its slot are still the loop's to give back.
      ::close(fd);
      slots->release();
    }
  }
}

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

void handle_pdf_connection(int fd, std::uint16_t port, const std::string& token,
                           const PdfLookup& lookup, std::chrono::milliseconds head_deadline) {
  const auto deadline = std::chrono::steady_clock::now() + head_deadline;
  if (!set_timeout(fd, SO_RCVTIMEO, kPdfReceiveTimeout) ||
      !set_timeout(fd, SO_SNDTIMEO, kPdfSendTimeout))
    return;
  std::optional<std::string> raw = read_head(fd, deadline);
  if (!raw)
    return;
  const RequestHead head = parse_head(utf8_lossy(*raw));

  if (head.method != "GET" && head.method != "HEAD") {
    write_status_only(fd, 405, "Method Not Allowed");
    return;
  }
  if (!head.host || *head.host != "127.0.0.1:" + std::to_string(port)) {
    write_status_only(fd, 403, "Forbidden");
    return;
  }
  const std::string_view target = head.target;
  const std::optional<std::int64_t> id = document_id(target.substr(0, target.find('?')), token);
  const std::optional<std::filesystem::path> path = id ? lookup(*id) : std::nullopt;
  if (!path) {
    write_status_only(fd, 404, "Not Found");
    return;
  }
  Descriptor file(::open(path->c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  struct stat info {};
  if (file.get() < 0) {
    write_status_only(fd, 404, "Not Found");
    return;
  }
  if (::fstat(file.get(), &info) != 0)
    return;
  // A pipe or a device in the library's place is no document.
  if (!S_ISREG(info.st_mode)) {
    write_status_only(fd, 404, "Not Found");
    return;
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
      return;
    }
    start = range->start;
    end = range->end;
    partial = true;
  }
  const std::uint64_t length = size == 0 ? 0 : end - start + 1;

  std::string answer = partial ? "HTTP/1.1 206 Partial Content\r\n" : "HTTP/1.1 200 OK\r\n";
  answer += "Content-Type: application/pdf\r\nAccept-Ranges: bytes\r\nContent-Length: ";
  answer += std::to_string(length);
  answer += "\r\n";
  if (partial) {
    answer += "Content-Range: bytes " + std::to_string(start) + "-" + std::to_string(end) + "/" +
              std::to_string(size) + "\r\n";
  }
  answer +=
      "Cache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\nConnection: close\r\n\r\n";
  if (!send_all(fd, answer))
    return;
  if (head.method == "HEAD" || length == 0)
    return;
  send_body(fd, file.get(), start, length);
}

std::optional<std::filesystem::path> pdf_lookup_path(const shell::AppHandle& app, std::int64_t id) {
  auto state = app.try_state<AppState>();
  if (!state)
    return std::nullopt;
  auto row = index::file_by_id(*state->db, id);
  if (!row || row->state != index::Availability::Ok || row->kind != index::DocKind::Pdf)
    return std::nullopt;
  return std::filesystem::path(row->path);
}

std::optional<PdfServer> start_pdf_server(shell::AppHandle app) {
  return start_pdf_server_with(
      [app = std::move(app)](std::int64_t id) { return pdf_lookup_path(app, id); });
}

std::optional<PdfServer> start_pdf_server_with(PdfLookup lookup,
                                               std::chrono::milliseconds head_deadline) {
  Descriptor listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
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
  std::optional<std::string> token = make_token();
  if (!token)
    return std::nullopt;

  PdfServer server{*token, ntohs(address.sin_port)};
  const int fd = listener.get();
  auto started =
      start_detached(kRequestThreadStack, [fd, server, lookup = std::move(lookup), head_deadline] {
        pdf_accept_loop(fd, server.token, server.port, lookup, head_deadline);
      });
  if (!started)
    return std::nullopt;
  // The listener is the loop's now, for the life of the process.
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
