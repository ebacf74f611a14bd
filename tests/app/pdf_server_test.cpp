// The loopback PDF server over real sockets on 127.0.0.1: the method, Host and path checks, whole
// files, ranges and HEAD, pipelined requests, files that are not the stored ones, heads that
// arrive in pieces, stall or never end, clients that hang up, many connections at once, and the
// lookup through the managed state.
#include "app/pdf_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <fstream>
#include <map>
#include <thread>
#include <vector>

#include "app/app_state.h"
#include "app/quiet_core.h"
#include "index/library.h"
#include "index/temp_folder.h"
#include "platform/linux_file_system.h"

namespace vemra::app {
namespace {

// A connection to the server; with `receive_buffer`, a client that takes the answer slowly.
int connect_to(std::uint16_t port, int receive_buffer = 0) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (receive_buffer > 0)
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  timeval tv{10, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  return fd;
}

void send_text(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t sent = ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
    if (sent <= 0)
      return;
    text.remove_prefix(static_cast<std::size_t>(sent));
  }
}

// Everything the server sends until it closes (or a reset).
std::string read_all(int fd) {
  std::string out;
  char piece[65536];
  for (;;) {
    ssize_t got = ::recv(fd, piece, sizeof piece, 0);
    if (got <= 0)
      return out;
    out.append(piece, static_cast<std::size_t>(got));
  }
}

// Byte i of every test file is i modulo 251, so that any misplaced piece shows.
std::string pattern(std::uint64_t start, std::uint64_t end) {
  static const std::string whole = [] {
    std::string out(8 * 1024 * 1024, '\0');
    for (std::size_t i = 0; i < out.size(); ++i)
      out[i] = static_cast<char>(i % 251);
    return out;
  }();
  return whole.substr(start, end - start + 1);
}

// The file as the library would store it: its size and modification time as the scan reads them.
StoredPdf stored_as_is(const std::filesystem::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return StoredPdf{path, static_cast<std::uint64_t>(info.st_size),
                   platform::unix_seconds(info.st_mtim.tv_sec,
                                          static_cast<std::uint32_t>(info.st_mtim.tv_nsec))};
}

class PdfServerTest : public testing::Test {
protected:
  void SetUp() override {
    write_file("doc.pdf", 1000);
    write_file("big.pdf", 8 * 1024 * 1024);
    write_file("empty.pdf", 0);
    paths[7] = stored_as_is(folder / "doc.pdf");
    paths[8] = stored_as_is(folder / "big.pdf");
    paths[9] = stored_as_is(folder / "empty.pdf");
    paths[10] = StoredPdf{folder / "gone.pdf", 1000, 0};
    start({});
  }

  void start(PdfHeadTimes times) {
    auto started = start_pdf_server_with(
        [this](std::int64_t id) {
          auto it = paths.find(id);
          return it == paths.end() ? std::nullopt : std::optional(it->second);
        },
        times);
    ASSERT_TRUE(started);
    server = *started;
  }

  void write_file(const std::string& name, std::uint64_t size) {
    std::ofstream out(folder / name, std::ios::binary);
    const std::string bytes = size ? pattern(0, size - 1) : std::string();
    out << bytes;
  }

  std::string host() const { return "127.0.0.1:" + std::to_string(server.port); }
  std::string target(std::int64_t id) const {
    return "/" + server.token + "/" + std::to_string(id) + ".pdf";
  }
  // One whole exchange: the request as given, the whole answer back.
  std::string exchange(const std::string& request) const {
    int fd = connect_to(server.port);
    EXPECT_GE(fd, 0);
    send_text(fd, request);
    std::string answer = read_all(fd);
    ::close(fd);
    return answer;
  }
  std::string get(const std::string& path, const std::string& extra = "",
                  const std::string& method = "GET") const {
    return exchange(method + " " + path + " HTTP/1.1\r\nHost: " + host() + "\r\n" + extra + "\r\n");
  }

  test::TempFolder folder;
  std::map<std::int64_t, StoredPdf> paths;
  PdfServer server;
};

const std::string k403 = "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
const std::string k404 = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
const std::string k405 =
    "HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";

const std::string k400 =
    "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";

std::string ok_head(std::uint64_t length) {
  return "HTTP/1.1 200 OK\r\nContent-Type: application/pdf\r\nAccept-Ranges: bytes\r\n"
         "Content-Length: " +
         std::to_string(length) +
         "\r\nCache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\nConnection: "
         "close\r\n\r\n";
}

// The head of a 206 answer; `last` when the connection closes after it.
std::string partial_head(std::uint64_t start, std::uint64_t end, std::uint64_t size, bool last) {
  return "HTTP/1.1 206 Partial Content\r\nContent-Type: application/pdf\r\nAccept-Ranges: "
         "bytes\r\nContent-Length: " +
         std::to_string(end - start + 1) + "\r\nContent-Range: bytes " + std::to_string(start) +
         "-" + std::to_string(end) + "/" + std::to_string(size) +
         "\r\nCache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\n" +
         (last ? "Connection: close\r\n" : "") + "\r\n";
}

TEST_F(PdfServerTest, TheTokenIsThirtyTwoLowerCaseHexDigitsNewEachStart) {
  ASSERT_EQ(server.token.size(), 32u);
  for (char c : server.token)
    EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) << server.token;
  auto other = start_pdf_server_with([](std::int64_t) { return std::nullopt; });
  ASSERT_TRUE(other);
  EXPECT_NE(other->token, server.token);
  EXPECT_NE(other->port, server.port);
  EXPECT_EQ(pdf_address(server, 42),
            "http://127.0.0.1:" + std::to_string(server.port) + "/" + server.token + "/42.pdf");
}

TEST_F(PdfServerTest, ChecksMethodThenHostThenPath) {
  const std::string path = target(7);
  const std::string upper_token = [&] {
    std::string t = path;
    for (char& c : t)
      c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return "/" + t.substr(1, server.token.size()) + "/7.pdf";
  }();
  struct Case {
    const char* name;
    std::string request;
    std::string answer_start;
  };
  const std::string line = " HTTP/1.1\r\n";
  const Case cases[] = {
      {"right", "GET " + path + line + "Host: " + host() + "\r\n\r\n", ok_head(1000)},
      {"host localhost",
       "GET " + path + line + "Host: localhost:" + std::to_string(server.port) + "\r\n\r\n", k403},
      {"no host", "GET " + path + line + "\r\n", k403},
      {"host without port", "GET " + path + line + "Host: 127.0.0.1\r\n\r\n", k403},
      // Two Hosts: the last one counted, so a right Host behind a wrong one was served.
      {"two hosts", "GET " + path + line + "Host: x\r\nHost: " + host() + "\r\n\r\n", k400},
      {"the same host twice",
       "GET " + path + line + "Host: " + host() + "\r\nhost: " + host() + "\r\n\r\n", k400},
      {"post with two hosts", "POST " + path + line + "Host: x\r\nHost: y\r\n\r\n", k405},
      {"host name in capitals, value trimmed",
       "GET " + path + line + "HOST:   " + host() + "  \r\n\r\n", ok_head(1000)},
      {"post with a wrong host", "POST " + path + line + "Host: elsewhere\r\n\r\n", k405},
      {"lower-case get", "get " + path + line + "Host: " + host() + "\r\n\r\n", k405},
      {"nothing but a blank line", "\r\n\r\n", k405},
      {"token in capitals", "GET " + upper_token + line + "Host: " + host() + "\r\n\r\n", k404},
      {"trailing slash", "GET " + path + "/" + line + "Host: " + host() + "\r\n\r\n", k404},
      {"extension in capitals",
       "GET /" + server.token + "/7.PDF" + line + "Host: " + host() + "\r\n\r\n", k404},
      {"id 12a", "GET /" + server.token + "/12a.pdf" + line + "Host: " + host() + "\r\n\r\n", k404},
      {"no id", "GET /" + server.token + "/.pdf" + line + "Host: " + host() + "\r\n\r\n", k404},
      {"id too large",
       "GET /" + server.token + "/9223372036854775808.pdf" + line + "Host: " + host() + "\r\n\r\n",
       k404},
      {"leading zeros", "GET /" + server.token + "/007.pdf" + line + "Host: " + host() + "\r\n\r\n",
       ok_head(1000)},
      {"escaped token",
       "GET /%" + server.token.substr(1) + "/7.pdf" + line + "Host: " + host() + "\r\n\r\n", k404},
      {"a query is ignored", "GET " + path + "?x=1" + line + "Host: " + host() + "\r\n\r\n",
       ok_head(1000)},
      {"unknown id", "GET " + target(99) + line + "Host: " + host() + "\r\n\r\n", k404},
      {"file cannot be opened", "GET " + target(10) + line + "Host: " + host() + "\r\n\r\n", k404},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string answer = exchange(c.request);
    EXPECT_EQ(answer.substr(0, c.answer_start.size()), c.answer_start);
  }
}

TEST_F(PdfServerTest, ServesWholeFilesRangesAndHeads) {
  EXPECT_EQ(get(target(7)), ok_head(1000) + pattern(0, 999));
  EXPECT_EQ(get(target(9)), ok_head(0));
  EXPECT_EQ(get(target(7), "", "HEAD"), ok_head(1000));

  const std::string partial_head =
      "HTTP/1.1 206 Partial Content\r\nContent-Type: application/pdf\r\nAccept-Ranges: bytes\r\n"
      "Content-Length: 900\r\nContent-Range: bytes 100-999/1000\r\nCache-Control: no-store\r\n"
      "X-Content-Type-Options: nosniff\r\nConnection: close\r\n\r\n";
  EXPECT_EQ(get(target(7), "Range: bytes=100-\r\n"), partial_head + pattern(100, 999));
  EXPECT_EQ(get(target(7), "Range: bytes=100-\r\n", "HEAD"), partial_head);
  // No cap on a range here: the whole 8 MiB come in one answer.
  const std::string big = get(target(8), "range: bytes=0-\r\n");
  EXPECT_NE(big.find("Content-Length: 8388608\r\n"), std::string::npos);
  EXPECT_EQ(big.substr(big.find("\r\n\r\n") + 4), pattern(0, 8 * 1024 * 1024 - 1));

  const std::string refused = "HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */1000"
                              "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
  EXPECT_EQ(get(target(7), "Range: bytes=2000-\r\n"), refused);
  EXPECT_EQ(get(target(7), "Range: pages=1\r\n"), refused);
  EXPECT_EQ(get(target(9), "Range: bytes=0-\r\n"),
            "HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */0\r\nContent-Length: "
            "0\r\nConnection: close\r\n\r\n");
}

// Requests sent together in one write: the head was read to the end of all that arrived, so the
// second request's Range and Host were taken for the first and only one answer came back.
TEST_F(PdfServerTest, PipelinedRequestsAreAnsweredInOrderEachWithItsOwnHead) {
  const std::string path = target(7);
  auto request = [&](const std::string& headers) {
    return "GET " + path + " HTTP/1.1\r\n" + headers + "\r\n";
  };
  const std::string own = "Host: " + host() + "\r\n";
  struct Case {
    const char* name;
    std::string requests;
    std::string answers;
  };
  const Case cases[] = {
      {"two ranges",
       request(own + "Range: bytes=0-9\r\n") + request(own + "Range: bytes=10-19\r\n"),
       partial_head(0, 9, 1000, false) + pattern(0, 9) + partial_head(10, 19, 1000, true) +
           pattern(10, 19)},
      {"a range, a head, a whole file",
       request(own + "Range: bytes=-5\r\n") + "HEAD " + path + " HTTP/1.1\r\n" + own +
           "Range: bytes=0-0\r\n\r\n" + request(own),
       partial_head(995, 999, 1000, false) + pattern(995, 999) + partial_head(0, 0, 1000, false) +
           ok_head(1000) + pattern(0, 999)},
      {"the Host of the second is not the first's", request("") + request(own), k403},
      {"a refusal ends the connection",
       request(own + "Range: bytes=0-1\r\n") + request("Host: elsewhere\r\n") + request(own),
       partial_head(0, 1, 1000, false) + pattern(0, 1) + k403},
      // Where a body ends is not looked for: the request after it is not read.
      {"a request with a body is the last",
       request(own + "Content-Length: 3\r\n") + "abc" + request(own),
       ok_head(1000) + pattern(0, 999)},
      {"a head that is not all there", request(own) + "GET " + path,
       ok_head(1000) + pattern(0, 999)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(exchange(c.requests), c.answers);
  }
}

// A PDF of the library replaced by a link to a file elsewhere, or by another file, before the
// watcher has told the library: the link was followed and whatever it led to was served.
TEST_F(PdfServerTest, OnlyTheStoredFileIsServed) {
  test::TempFolder elsewhere;
  {
    std::ofstream out(elsewhere / "private.pdf", std::ios::binary);
    out << pattern(0, 999);
  }
  std::filesystem::create_symlink(elsewhere / "private.pdf", folder / "swapped.pdf");
  // The link stands where the stored file was, and the library's size and time are those of the
  // file it leads to: only not following it keeps that file in.
  paths[20] = stored_as_is(elsewhere / "private.pdf");
  paths[20].path = folder / "swapped.pdf";
  const StoredPdf doc = paths[7];
  paths[21] = StoredPdf{doc.path, doc.size - 1, doc.modified};
  paths[22] = StoredPdf{doc.path, doc.size + 1, doc.modified};
  paths[23] = StoredPdf{doc.path, doc.size, doc.modified - 1};
  paths[24] = StoredPdf{doc.path, doc.size, doc.modified + 1};
  paths[25] = stored_as_is(folder.path()); // a folder in a document's place
  struct Case {
    const char* name;
    std::int64_t id;
    std::string answer;
  };
  const Case cases[] = {
      {"the stored file", 7, ok_head(1000) + pattern(0, 999)},
      {"a link in its place", 20, k404},
      {"a smaller size stored", 21, k404},
      {"a larger size stored", 22, k404},
      {"an earlier time stored", 23, k404},
      {"a later time stored", 24, k404},
      {"a folder", 25, k404},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(get(target(c.id)), c.answer);
    EXPECT_EQ(get(target(c.id), "", "HEAD").substr(0, 13), c.answer.substr(0, 13));
  }
}

TEST_F(PdfServerTest, AHeadSentInSmallPiecesIsServedOnceItsBlankLineArrives) {
  const std::string request = "GET " + target(7) + " HTTP/1.1\r\nHost: " + host() + "\r\n\r\n";
  int fd = connect_to(server.port);
  ASSERT_GE(fd, 0);
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  for (std::size_t i = 0; i < request.size(); i += 3) {
    send_text(fd, request.substr(i, 3));
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(read_all(fd), ok_head(1000) + pattern(0, 999));
  ::close(fd);
}

TEST_F(PdfServerTest, AHeadWithoutEndIsCutOffWithoutAnswer) {
  int fd = connect_to(server.port);
  ASSERT_GE(fd, 0);
  send_text(fd, "GET " + target(7) + " HTTP/1.1\r\nHost: " + host() + "\r\nX-Fill: ");
  // More than 16384 bytes and never a blank line.
  send_text(fd, std::string(20000, 'a'));
  EXPECT_EQ(read_all(fd), "");
  ::close(fd);
  // A head that ends within the limit is served even with a long header in it.
  EXPECT_EQ(get(target(7), "X-Fill: " + std::string(15000, 'a') + "\r\n"),
            ok_head(1000) + pattern(0, 999));
}

// Without MSG_NOSIGNAL the write after a client's reset raised SIGPIPE and ended the process.
TEST_F(PdfServerTest, AClientHangingUpMidBodyEndsOnlyItsConnection) {
  for (int round = 0; round < 3; ++round) {
    int fd = connect_to(server.port);
    ASSERT_GE(fd, 0);
    send_text(fd, "GET " + target(8) + " HTTP/1.1\r\nHost: " + host() + "\r\n\r\n");
    char piece[4096];
    ASSERT_GT(::recv(fd, piece, sizeof piece, 0), 0);
    linger reset{1, 0}; // close with a reset, as a browser tab that goes away
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    ::close(fd);
  }
  EXPECT_EQ(get(target(7)), ok_head(1000) + pattern(0, 999));
}

TEST_F(PdfServerTest, TwoHundredConnectionsAtOnceAreAllServed) {
  constexpr int kClients = 200;
  std::vector<int> fds;
  for (int i = 0; i < kClients; ++i) {
    int fd = connect_to(server.port);
    ASSERT_GE(fd, 0) << i;
    fds.push_back(fd);
  }
  const std::string request = "GET " + target(7) + " HTTP/1.1\r\nHost: " + host() + "\r\n\r\n";
  for (int fd : fds)
    send_text(fd, request);
  int served = 0;
  for (int fd : fds) {
    served += read_all(fd) == ok_head(1000) + pattern(0, 999);
    ::close(fd);
  }
  EXPECT_EQ(served, kClients);
}

// Each connection had a thread of its own without limit; now at most 16 requests are served at a
// time, and one whose head has arrived beyond that waits until one of them ends. Clients that take
// their answers slowly (a small receive buffer, nothing read) hold the threads here.
TEST_F(PdfServerTest, RequestsBeyondTheCapWaitForOneToEnd) {
  std::vector<int> slow;
  for (int i = 0; i < kMaxPdfRequests; ++i) {
    const int fd = connect_to(server.port, 4096);
    ASSERT_GE(fd, 0);
    send_text(fd, "GET " + target(8) + " HTTP/1.1\r\nHost: " + host() + "\r\n\r\n");
    slow.push_back(fd);
  }
  // Each answer has begun: its thread is writing the body of 8 MiB, more than the socket holds.
  for (int fd : slow) {
    char byte = 0;
    ASSERT_EQ(::recv(fd, &byte, 1, MSG_PEEK), 1);
  }
  int waiting = connect_to(server.port);
  ASSERT_GE(waiting, 0);
  send_text(waiting, "GET " + target(7) + " HTTP/1.1\r\nHost: " + host() + "\r\n\r\n");
  pollfd poll_one{waiting, POLLIN, 0};
  EXPECT_EQ(::poll(&poll_one, 1, 300), 0) << "answered while every thread was busy";
  for (int fd : slow) {
    linger reset{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    ::close(fd);
  }
  EXPECT_EQ(read_all(waiting), ok_head(1000) + pattern(0, 999));
  ::close(waiting);
}

// A hundred connections that never finish their head, then the viewer's request: each stalled head
// held one of the 16 places until its 10 s deadline, so the request waited about a minute. Idle
// heads now hold no thread, and the server takes new connections while they wait.
TEST_F(PdfServerTest, StalledHeadsDoNotKeepARealRequestWaiting) {
  std::vector<int> stalled;
  for (int i = 0; i < 100; ++i) {
    const int fd = connect_to(server.port);
    ASSERT_GE(fd, 0);
    send_text(fd, "GET " + target(7) + " HTTP/1.1\r\nHost: ");
    stalled.push_back(fd);
  }
  const auto begun = std::chrono::steady_clock::now();
  int real = connect_to(server.port);
  ASSERT_GE(real, 0);
  send_text(real, "GET " + target(7) + " HTTP/1.1\r\nHost: " + host() + "\r\n\r\n");
  EXPECT_EQ(read_all(real), ok_head(1000) + pattern(0, 999));
  EXPECT_LT(std::chrono::steady_clock::now() - begun, std::chrono::seconds(3));
  ::close(real);
  for (int fd : stalled)
    ::close(fd);
}

// Every place for a connection held by a head that stalls: the next connection waited for the
// heads' deadline (a minute here). The oldest head that has taken longer than the stalled time now
// gives its place to it, and no other head is cut off for it.
TEST_F(PdfServerTest, WhenEveryPlaceIsHeldTheOldestStalledHeadMakesRoom) {
  start(PdfHeadTimes{std::chrono::seconds(60), std::chrono::milliseconds(500)});
  std::vector<int> stalled;
  for (std::size_t i = 0; i < kMaxPdfHeldConnections; ++i) {
    const int fd = connect_to(server.port);
    ASSERT_GE(fd, 0);
    send_text(fd, "GET " + target(7) + " HTTP/1.1\r\n");
    stalled.push_back(fd);
  }
  int real = connect_to(server.port);
  ASSERT_GE(real, 0);
  send_text(real, "GET " + target(7) + " HTTP/1.1\r\nHost: " + host() + "\r\n\r\n");
  EXPECT_EQ(read_all(real), ok_head(1000) + pattern(0, 999));
  ::close(real);
  // Closed without an answer: a read gives the end, or the reset of unread bytes.
  auto closed = [](int fd) {
    char byte = 0;
    const ssize_t got = ::recv(fd, &byte, 1, MSG_DONTWAIT);
    return got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
  };
  EXPECT_TRUE(closed(stalled.front()));
  for (std::size_t i = 1; i < stalled.size(); ++i)
    EXPECT_FALSE(closed(stalled[i])) << i;
  for (int fd : stalled)
    ::close(fd);
}

// Every slot held by a client that sends one byte of its head now and then: each byte reset
// the receive time-out, so the slots stayed taken and no preview was served. A head now has to
// be complete by its deadline (short here) from the connection's start.
TEST_F(PdfServerTest, SlowHeadsAreCutOffAtTheirDeadline) {
  constexpr auto kDeadline = std::chrono::milliseconds(600);
  start(PdfHeadTimes{kDeadline, kPdfStalledHead});

  std::vector<int> slow;
  for (int i = 0; i < kMaxPdfRequests; ++i) {
    slow.push_back(connect_to(server.port));
    ASSERT_GE(slow.back(), 0);
  }
  const std::string head = "GET " + target(7) + " HTTP/1.1\r\nHost: " + host() + "\r\n";
  std::atomic<bool> stop{false};
  std::atomic<std::size_t> closed_count{0};
  std::vector<bool> closed(slow.size(), false); // the drip thread's until it is joined
  std::vector<std::chrono::steady_clock::time_point> closed_at(slow.size());
  const auto begun = std::chrono::steady_clock::now();
  // Drips one byte of the head on every connection every 100 ms, well inside the receive
  // time-out, and notes when the server closes each.
  std::thread drip([&] {
    for (std::size_t step = 0; !stop; ++step) {
      for (std::size_t i = 0; i < slow.size(); ++i) {
        if (closed[i])
          continue;
        char byte = 0;
        const ssize_t got = ::recv(slow[i], &byte, 1, MSG_DONTWAIT);
        if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK) ||
            ::send(slow[i], &head[step % head.size()], 1, MSG_NOSIGNAL) <= 0) {
          closed[i] = true;
          closed_at[i] = std::chrono::steady_clock::now();
          ++closed_count;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });

  // Served while they drip; before, it waited as long as they did.
  int waiting = connect_to(server.port);
  ASSERT_GE(waiting, 0);
  send_text(waiting, "GET " + target(7) + " HTTP/1.1\r\nHost: " + host() + "\r\n\r\n");
  pollfd answer{waiting, POLLIN, 0};
  EXPECT_EQ(::poll(&answer, 1, 5000), 1) << "no slot came free";
  EXPECT_EQ(read_all(waiting), ok_head(1000) + pattern(0, 999));
  ::close(waiting);

  // Every slow client was closed without an answer, at its deadline and not much later.
  const auto limit = begun + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < limit && closed_count < slow.size())
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  stop = true;
  drip.join();
  for (std::size_t i = 0; i < slow.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(closed[i]);
    if (closed[i]) {
      EXPECT_GE(closed_at[i] - begun, kDeadline);
    }
    ::close(slow[i]);
  }
}

TEST(AcceptBackoff, WaitsLongerAfterEachFailureAndNotForALostConnection) {
  AcceptBackoff backoff;
  using std::chrono::milliseconds;
  EXPECT_EQ(backoff.after_failure(ECONNABORTED), milliseconds(0));
  EXPECT_EQ(backoff.after_failure(EINTR), milliseconds(0));
  const milliseconds expected[] = {milliseconds(10),  milliseconds(20),   milliseconds(40),
                                   milliseconds(80),  milliseconds(160),  milliseconds(320),
                                   milliseconds(640), milliseconds(1000), milliseconds(1000)};
  for (milliseconds wait : expected)
    EXPECT_EQ(backoff.after_failure(EMFILE), wait);
  backoff.after_success();
  EXPECT_EQ(backoff.after_failure(ENFILE), milliseconds(10));
}

TEST(PdfLookup, FindsOnlyAvailablePdfsOnceTheStateIsManaged) {
  test::TempFolder folder;
  test_support::QuietCore core; // the lookup only needs the managed state
  shell::AppHandle app = core.app();
  EXPECT_EQ(pdf_lookup_path(app, 1), std::nullopt);
  EXPECT_EQ(pdf_url(app, 1), std::nullopt);

  auto library = index::open_library(folder / "vemra.db");
  ASSERT_TRUE(library);
  {
    auto conn = (*library)->lock();
    ASSERT_TRUE(conn->exec(
        "INSERT INTO folders (id, path) VALUES (1, '/d');"
        "INSERT INTO files (id, folder_id, path, name, size, kind, modified, state) VALUES "
        "(1, 1, '/d/a.pdf', 'a.pdf', 1, 'pdf', 1, 'ok'),"
        "(2, 1, '/d/b.docx', 'b.docx', 1, 'word', 1, 'ok'),"
        "(3, 1, '/d/c.pdf', 'c.pdf', 1, 'pdf', 1, 'unavailable'),"
        "(4, 1, '/d/d.pdf', 'd.pdf', 1, 'pdf', 1, 'missing')"));
  }
  app.manage(std::make_shared<AppState>(*library, folder.path()));
  EXPECT_EQ(pdf_lookup_path(app, 1), (StoredPdf{"/d/a.pdf", 1, 1}));
  for (std::int64_t id : {2, 3, 4, 5})
    EXPECT_EQ(pdf_lookup_path(app, id), std::nullopt) << id;

  EXPECT_EQ(pdf_url(app, 5), std::nullopt);
  app.manage(std::make_shared<PdfServer>(PdfServer{std::string(32, 'a'), 4321}));
  EXPECT_EQ(pdf_url(app, 5), "http://127.0.0.1:4321/" + std::string(32, 'a') + "/5.pdf");
}

} // namespace
} // namespace vemra::app
