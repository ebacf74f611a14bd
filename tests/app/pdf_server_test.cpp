// The loopback PDF server over real sockets on 127.0.0.1: the method, Host and path checks, whole
// files, ranges and HEAD, heads that arrive in pieces or never end, clients that hang up, many
// connections at once, and the lookup through the managed state.
#include "app/pdf_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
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

namespace vemra::app {
namespace {

int connect_to(std::uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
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

class PdfServerTest : public testing::Test {
protected:
  void SetUp() override {
    write_file("doc.pdf", 1000);
    write_file("big.pdf", 8 * 1024 * 1024);
    write_file("empty.pdf", 0);
    paths[7] = folder / "doc.pdf";
    paths[8] = folder / "big.pdf";
    paths[9] = folder / "empty.pdf";
    paths[10] = folder / "gone.pdf";
    auto started = start_pdf_server_with([this](std::int64_t id) {
      auto it = paths.find(id);
      return it == paths.end() ? std::nullopt : std::optional(it->second);
    });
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
  std::map<std::int64_t, std::filesystem::path> paths;
  PdfServer server;
};

const std::string k403 = "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
const std::string k404 = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
const std::string k405 =
    "HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";

std::string ok_head(std::uint64_t length) {
  return "HTTP/1.1 200 OK\r\nContent-Type: application/pdf\r\nAccept-Ranges: bytes\r\n"
         "Content-Length: " +
         std::to_string(length) +
         "\r\nCache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\nConnection: "
         "close\r\n\r\n";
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
      {"the last host counts", "GET " + path + line + "Host: " + host() + "\r\nHost: x\r\n\r\n",
       k403},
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

// Each connection had a thread of its own without limit; now at most 16 are served at a time and
// the others wait in the listen queue.
TEST_F(PdfServerTest, ConnectionsBeyondTheCapWaitForAFreeSlot) {
  std::vector<int> idle;
  for (int i = 0; i < kMaxPdfConnections; ++i)
    idle.push_back(connect_to(server.port));
  int waiting = connect_to(server.port);
  ASSERT_GE(waiting, 0);
  send_text(waiting, "GET " + target(7) + " HTTP/1.1\r\nHost: " + host() + "\r\n\r\n");
  pollfd poll_one{waiting, POLLIN, 0};
  EXPECT_EQ(::poll(&poll_one, 1, 300), 0) << "answered while every slot was taken";
  for (int fd : idle)
    ::close(fd);
  EXPECT_EQ(read_all(waiting), ok_head(1000) + pattern(0, 999));
  ::close(waiting);
}

// Every slot held by a client that sends one byte of its head now and then: each byte reset
// the receive time-out, so the slots stayed taken and no preview was served. A head now has to
// be complete by its deadline (short here) from the connection's start.
TEST_F(PdfServerTest, SlowHeadsAreCutOffAtTheirDeadlineAndFreeTheirSlots) {
  constexpr auto kDeadline = std::chrono::milliseconds(600);
  auto started = start_pdf_server_with(
      [this](std::int64_t id) {
        auto it = paths.find(id);
        return it == paths.end() ? std::nullopt : std::optional(it->second);
      },
      kDeadline);
  ASSERT_TRUE(started);
  server = *started;

  std::vector<int> slow;
  for (int i = 0; i < kMaxPdfConnections; ++i) {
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

  // Served once the slow heads' deadline has passed; before, it waited as long as they dripped.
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

TEST(SameSecret, TellsEqualTextsFromAnyDifference) {
  const std::string secret = "0123456789abcdef0123456789abcdef";
  struct Case {
    std::string given;
    bool same;
  } cases[] = {
      {secret, true},
      {"1123456789abcdef0123456789abcdef", false}, // the first byte
      {"0123456789abcdef0123456789abcdee", false}, // the last byte
      {"0123456789ABCDEF0123456789ABCDEF", false}, // letter case counts
      {secret.substr(0, 31), false},
      {secret + "0", false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    EXPECT_EQ(same_secret(c.given, secret), c.same);
  }
  EXPECT_TRUE(same_secret("", ""));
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
  EXPECT_EQ(pdf_lookup_path(app, 1), std::filesystem::path("/d/a.pdf"));
  for (std::int64_t id : {2, 3, 4, 5})
    EXPECT_EQ(pdf_lookup_path(app, id), std::nullopt) << id;

  EXPECT_EQ(pdf_url(app, 5), std::nullopt);
  app.manage(std::make_shared<PdfServer>(PdfServer{std::string(32, 'a'), 4321}));
  EXPECT_EQ(pdf_url(app, 5), "http://127.0.0.1:4321/" + std::string(32, 'a') + "/5.pdf");
}

} // namespace
} // namespace vemra::app
