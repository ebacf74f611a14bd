// The loopback HTTP shell over real sockets: assets, commands on the command thread, the scheme
// hook, events to every window, window requests and the start-up hook.
#include "shell/http_shell.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include <nlohmann/json.hpp>

#include "shell/event_stream.h"
#include "shell/running_shell.h"

namespace vemra::shell {
namespace {

using test::EventStream;
using test::RunningShell;

// Paths carry no leading slash: a request for "/assets/app.js" finds "assets/app.js", and "/" is
// answered with index.html. The array has static storage, so it outlives each shell built on it.
const Asset kAssets[] = {
    {"index.html", "text/html; charset=utf-8", "<p>index</p>"},
    {"assets/app.js", "text/javascript; charset=utf-8", "export {}"},
};

// Without an argument there is one window, "main"; tests about several windows pass their own
// list.
Context test_context(std::vector<WindowSpec> windows = {
                         {"main", "index.html", "Vemra", 1200, 800, 900, 500}}) {
  Config config;
  config.product_name = "Vemra";
  config.version = "0.1.1";
  config.identifier = "app.vemra.desktop";
  config.windows = std::move(windows);
  config.content_security_policy = "default-src 'self'";
  config.scheme = "vemra";
  return Context{config, kAssets};
}

TEST(HttpShell, ServesTheEmbeddedAssetsWithThePolicy) {
  RunningShell shell(test_context(), Hooks{});
  auto client = shell.client();
  struct Case {
    const char* path;
    int status;
    const char* type;
    const char* body;
  };
  const Case cases[] = {
      {"/", 200, "text/html; charset=utf-8", "<p>index</p>"},
      {"/index.html", 200, "text/html; charset=utf-8", "<p>index</p>"},
      {"/assets/app.js", 200, "text/javascript; charset=utf-8", "export {}"},
      {"/missing.js", 404, "text/plain; charset=utf-8", "Not found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    auto res = client.Get(c.path);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, c.status);
    EXPECT_EQ(res->get_header_value("Content-Type"), c.type);
    EXPECT_EQ(res->body, c.body);
    // Only the rows that serve an asset are held to the policy header; the 404 row makes no claim
    // about it.
    if (c.status == 200) {
      EXPECT_EQ(res->get_header_value("Content-Security-Policy"), "default-src 'self'");
    }
  }
}

TEST(HttpShell, DeliversCommandsOnOneThreadOneAtATime) {
  // The hook captures these by reference. They are declared before the shell, so they are
  // destroyed after it and a late call cannot reach a dead object. The other tests with capturing
  // hooks keep the same order.
  std::mutex m;
  std::set<std::thread::id> threads;
  std::atomic<int> running{0}, most{0};
  Hooks hooks;
  hooks.invoke = [&](AppHandle, Invocation& call) {
    // Returning false means that the hook does not know the command, and the shell then writes the
    // "not found" answer itself. It leaves before the counters, so unknown commands do not affect
    // them.
    if (call.command == "unknown")
      return false;
    // The count includes this call: were a second one to start before the first had finished, it
    // would read 2 here and the check for 1 at the end would fail.
    int now = ++running;
    most = std::max(most.load(), now);
    // Holds each call open for 5 ms so that the other requests, sent at the same time, get a real
    // chance to overlap with it.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    {
      std::lock_guard lock(m);
      threads.insert(std::this_thread::get_id());
    }
    --running;
    if (call.command == "fail") {
      call.reply.reject(R"({"message":"That tag no longer exists."})");
    } else {
      // The arguments are already JSON and go in raw, while the window label is plain text and has
      // to be quoted and escaped by json_string.
      call.reply.resolve("{\"args\":" + call.args + ",\"window\":" + json_string(call.window) +
                         "}");
    }
    return true;
  };
  RunningShell shell(test_context(), std::move(hooks));

  std::vector<std::future<std::string>> answers;
  for (int i = 0; i < 8; ++i) {
    answers.push_back(std::async(std::launch::async, [&shell, i] {
      return shell.invoke("echo", "{\"n\":" + std::to_string(i) + "}");
    }));
  }
  // The futures are read in order of i, whatever order the commands ran in. Each answer must carry
  // the number its own request sent, so answers swapped between callers would show up here.
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(answers[i].get(),
              "{\"ok\":{\"args\":{\"n\":" + std::to_string(i) + "},\"window\":\"main\"}}");
  }
  // All eight answers are in by now, and the hook records its thread before it resolves, so both
  // records are complete.
  EXPECT_EQ(most.load(), 1);
  EXPECT_EQ(threads.size(), 1u);
  EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u);

  EXPECT_EQ(shell.invoke("fail", "{}"), R"({"err":{"message":"That tag no longer exists."}})");
  EXPECT_EQ(shell.invoke("unknown", "{}"), R"({"err":"command unknown not found"})");
  // An empty argument text reaches the hook as "{}", the same default the parser gives an invoke
  // without args.
  EXPECT_EQ(shell.invoke("echo", ""), R"({"ok":{"args":{},"window":"main"}})");
  // The window label comes from the query, not from the message body, and the args may be any JSON
  // value, here an array.
  EXPECT_EQ(shell.post("/__vemra/message?window=viewer",
                       R"({"kind":"invoke","cmd":"echo","args":"[1]"})"),
            R"({"ok":{"args":[1],"window":"viewer"}})");
}

TEST(HttpShell, SendsAnswersUncompressedWhateverTheBrowserAccepts) {
  // A large answer, as a library's duplicate sets are: compressing it costs seconds for nothing
  // on the loopback.
  const std::string big = "[" + std::string(300000, '1') + "]";
  Hooks hooks;
  hooks.invoke = [&](AppHandle, Invocation& call) {
    call.reply.resolve(big);
    return true;
  };
  RunningShell shell(test_context(), std::move(hooks));
  auto client = shell.client();
  // Makes the client hand over the body exactly as it was sent; otherwise it would unpack a
  // compressed answer and the body comparison below would not notice.
  client.set_decompress(false);
  for (const char* accepted : {"gzip, deflate, br", "br", "gzip"}) {
    SCOPED_TRACE(accepted);
    auto res = client.Post("/__vemra/message", {{"Accept-Encoding", accepted}},
                           R"({"kind":"invoke","cmd":"sets","args":"{}"})", "application/json");
    ASSERT_TRUE(res);
    EXPECT_FALSE(res->has_header("Content-Encoding"));
    EXPECT_EQ(res->body, "{\"ok\":" + big + "}");
  }
}

// A socket connected to the shell on 127.0.0.1, or -1.
int connect_to(int port) {
  const int sock = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // When socket() fails, the connect is skipped and the final return passes on its -1. When
  // connect() fails, the descriptor is closed first so that it does not leak.
  if (sock >= 0 && ::connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
    ::close(sock);
    return -1;
  }
  return sock;
}

// One HTTP/1.1 exchange on an open socket: the answer's head and body, or "" once the server
// has closed the connection.
std::pair<std::string, std::string> http_exchange(int sock, const std::string& request) {
  // MSG_NOSIGNAL turns a write to a closed connection into an error return; without it SIGPIPE
  // would end the whole test program. A partial send counts as a failure too.
  if (::send(sock, request.data(), request.size(), MSG_NOSIGNAL) !=
      static_cast<ssize_t>(request.size()))
    return {};
  std::string got;
  char buffer[4096];
  std::size_t head_end = std::string::npos;
  std::size_t length = 0;
  for (;;) {
    // Runs once, when the blank line that ends the head first arrives; until then head_end stays
    // npos and the loop keeps receiving.
    if (head_end == std::string::npos && (head_end = got.find("\r\n\r\n")) != std::string::npos) {
      // A match after head_end would lie in the body, and npos is larger than any position, so
      // both give length 0. The name with its colon and space is 16 characters, and stoul stops at
      // the line's end.
      const std::size_t at = got.find("Content-Length: ");
      length = at < head_end ? std::stoul(got.substr(at + 16)) : 0;
    }
    // The 4 skips the blank line. With head_end at 60 and a length of 12 the answer is complete at
    // 76 bytes. Anything beyond that is dropped with `got`, so a caller must have one answer
    // before it sends the next request.
    if (head_end != std::string::npos && got.size() >= head_end + 4 + length)
      return {got.substr(0, head_end), got.substr(head_end + 4, length)};
    const ssize_t n = ::recv(sock, buffer, sizeof(buffer), 0);
    if (n <= 0)
      return {};
    got.append(buffer, static_cast<std::size_t>(n));
  }
}

// Any page open in a local browser could drive the shell: a text/plain POST needs no preflight, a
// page reached by a rebound DNS name talks to the port under that name, and the scheme's answers
// let every origin read them. Now only requests that name this server are answered, from its own
// pages or from programs that send no Origin.
TEST(HttpShell, AnswersOnlyRequestsForItsOwnHostAndOrigin) {
  // Counts how often the hook runs, which shows whether a refused request was stopped before its
  // command or merely answered with an error afterwards.
  std::atomic<int> invoked{0};
  Hooks hooks;
  hooks.invoke = [&](AppHandle, Invocation& call) {
    ++invoked;
    call.reply.resolve("null");
    return true;
  };
  hooks.scheme = [](AppHandle, WebRequest, Responder responder) {
    responder.respond(
        {200, {{"Content-Type", "text/plain"}, {"Access-Control-Allow-Origin", "*"}}, "page"});
  };
  RunningShell shell(test_context(), std::move(hooks));
  const std::string port = std::to_string(shell.port());
  const std::string own = "127.0.0.1:" + port;
  struct Case {
    const char* name;
    std::string headers; // besides Content-Length
    bool answered;
  };
  const Case cases[] = {
      {"its own host", "Host: " + own + "\r\n", true},
      {"its own origin", "Host: " + own + "\r\nOrigin: http://" + own + "\r\n", true},
      {"another site's page", "Host: " + own + "\r\nOrigin: http://example.com\r\n", false},
      {"another local port's page", "Host: " + own + "\r\nOrigin: http://127.0.0.1:1\r\n", false},
      {"a page without an origin of its own", "Host: " + own + "\r\nOrigin: null\r\n", false},
      {"its own origin and another",
       "Host: " + own + "\r\nOrigin: http://" + own + "\r\nOrigin: http://example.com\r\n", false},
      {"a rebound name", "Host: example.com:" + port + "\r\n", false},
      {"localhost", "Host: localhost:" + port + "\r\n", false},
      {"no port", "Host: 127.0.0.1\r\n", false},
      {"two hosts", "Host: " + own + "\r\nHost: example.com\r\n", false},
      {"no host", "", false},
  };
  // Two command routes, an asset and a scheme request: the same check has to cover each kind of
  // route.
  const char* requests[] = {"POST /__vemra/invoke/echo", "POST /__vemra/message?window=main",
                            "GET /index.html", "GET /vemra/preview/1"};
  const std::string body = R"({"kind":"invoke","cmd":"echo","args":"{}"})";
  int answered = 0;
  for (const Case& c : cases) {
    for (const char* request : requests) {
      SCOPED_TRACE(std::string(c.name) + ": " + request);
      const int sock = connect_to(shell.port());
      ASSERT_GE(sock, 0);
      auto [head, answer] = http_exchange(
          sock, std::string(request) + " HTTP/1.1\r\n" + c.headers +
                    "Content-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) +
                    "\r\n\r\n" + body);
      ::close(sock);
      // A connection closed without an answer gives an empty head and so an empty status, which
      // counts as a refusal like any status other than 200.
      const std::string status = head.substr(0, head.find("\r\n"));
      if (c.answered) {
        EXPECT_EQ(status, "HTTP/1.1 200 OK");
        ++answered;
      } else {
        EXPECT_NE(status, "HTTP/1.1 200 OK");
      }
      // The scheme's wildcard does not go out here: the page shares the shell's origin.
      EXPECT_EQ(head.find("Access-Control-Allow-Origin"), std::string::npos) << head;
    }
  }
  // Two rows are marked as answered and each sends four requests, so 8. Refused rows add nothing
  // here, nor to the hook's count below.
  EXPECT_EQ(answered, 2 * 4);
  EXPECT_EQ(invoked.load(), 2 * 2); // the two command routes of the answered cases only
}

TEST(HttpShell, KeepsOneConnectionForABurstOfCommands) {
  // A browser opens six connections to a host; a selection sends one command per document over
  // them, so a connection must not be closed after a few requests.
  Hooks hooks;
  hooks.invoke = [](AppHandle, Invocation& call) {
    call.reply.resolve(call.args);
    return true;
  };
  RunningShell shell(test_context(), std::move(hooks));
  const int sock = connect_to(shell.port());
  ASSERT_GE(sock, 0);
  for (int i = 0; i < 50; ++i) {
    SCOPED_TRACE(i);
    // The args are JSON text inside a JSON string, hence the escaped quotes. For i = 7 the body is
    // {"kind":"invoke","cmd":"tags_of","args":"{\"id\":7}"} and the answer is {"ok":{"id":7}}.
    const std::string body =
        R"({"kind":"invoke","cmd":"tags_of","args":"{\"id\":)" + std::to_string(i) + "}\"}";
    auto [head, answer] = http_exchange(sock, "POST /__vemra/message?window=main HTTP/1.1\r\n"
                                              "Host: 127.0.0.1:" +
                                                  std::to_string(shell.port()) +
                                                  "\r\nContent-Type: application/json\r\n"
                                                  "Content-Length: " +
                                                  std::to_string(body.size()) + "\r\n\r\n" + body);
    // An empty head means the server closed the socket. The test stops there, since every later
    // round would use the same dead connection.
    ASSERT_NE(head, "");
    EXPECT_EQ(head.find("Connection: close"), std::string::npos);
    EXPECT_EQ(answer, "{\"ok\":{\"id\":" + std::to_string(i) + "}}");
  }
  ::close(sock);
}

// Reads a chunked answer from `sock` as it arrives, handing each line of its body to `line`;
// false when the connection ends before the last chunk.
bool read_chunked_lines(int sock, const std::function<void(const std::string&)>& line) {
  // `got` keeps the raw bytes, with `at` marking how far they are decoded; `body` holds only
  // decoded text that has not yet formed a full line.
  std::string got, body;
  char buffer[4096];
  std::size_t at = std::string::npos; // where the next chunk's size line starts
  for (;;) {
    if (at == std::string::npos && (at = got.find("\r\n\r\n")) != std::string::npos)
      at += 4;
    while (at != std::string::npos) {
      const std::size_t size_end = got.find("\r\n", at);
      if (size_end == std::string::npos)
        break;
      // Chunk sizes are hexadecimal: a size line of "1a" announces 26 bytes of data.
      const std::size_t size = std::stoul(got.substr(at, size_end - at), nullptr, 16);
      // A chunk counts once its data and the line break after it are in. If not, `at` stays on the
      // size line and the same chunk is tried again after the next recv.
      if (got.size() < size_end + 2 + size + 2)
        break;
      // The empty chunk marks a proper end. Text left in `body` without a newline is not handed
      // on.
      if (size == 0)
        return true;
      body += got.substr(size_end + 2, size);
      at = size_end + 2 + size + 2;
      // Lines and chunks need not coincide: one chunk may complete several lines, and a line may
      // be spread over several chunks.
      for (std::size_t end; (end = body.find('\n')) != std::string::npos; body.erase(0, end + 1))
        line(body.substr(0, end));
    }
    const ssize_t n = ::recv(sock, buffer, sizeof(buffer), 0);
    if (n <= 0)
      return false;
    got.append(buffer, static_cast<std::size_t>(n));
  }
}

TEST(HttpShell, SendsABatchOfCommandsAndStreamsEachAnswerAsItComes) {
  // The last command waits until the reader has seen every other answer: they must not wait
  // for it.
  std::promise<void> others_read;
  auto others = others_read.get_future();
  Hooks hooks;
  hooks.invoke = [&](AppHandle, Invocation& call) {
    if (call.command == "unknown")
      return false;
    // Commands run one at a time, so this one has to be the last in the batch: placed earlier, it
    // would hold back the very answers it waits for and the test would hang.
    if (call.command == "last")
      others.wait();
    // The newline inside the answer is deliberate. Each answer is sent as one line, so it must
    // arrive as a space, as in {"line": {"id":1}}; a raw newline would cut the envelope in two.
    call.reply.resolve("{\"line\":\n" + call.args + "}");
    return true;
  };
  RunningShell shell(test_context(), std::move(hooks));
  const std::string texts[] = {
      R"({"kind":"invoke","cmd":"tags_of","args":"{\"id\":1}"})",
      R"({"kind":"close"})",
      R"({"kind":"invoke","cmd":"unknown"})",
      R"(not a message)",
      R"({"kind":"invoke","cmd":"tags_of","args":"{\"id\":2}"})",
      R"({"kind":"invoke","cmd":"last"})",
  };
  // The body is an array of strings, each holding the text of one message, rather than an array of
  // message objects. An answer is matched to its message by the position in this array.
  nlohmann::json body = nlohmann::json::array();
  for (const std::string& text : texts)
    body.push_back(text);
  const std::string request_body = body.dump();
  const int sock = connect_to(shell.port());
  ASSERT_GE(sock, 0);
  const std::string request = "POST /__vemra/messages?window=viewer HTTP/1.1\r\nHost: 127.0.0.1:" +
                              std::to_string(shell.port()) +
                              "\r\nContent-Length: " + std::to_string(request_body.size()) +
                              "\r\n\r\n" + request_body;
  ASSERT_EQ(::send(sock, request.data(), request.size(), MSG_NOSIGNAL),
            static_cast<ssize_t>(request.size()));
  std::map<std::string, std::string> answers; // index -> envelope
  bool ended = read_chunked_lines(sock, [&](const std::string& line) {
    // A line is the index, a space and the envelope, for example `2 {"err":"command unknown not
    // found"}`. Only the first space splits it; later ones belong to the envelope.
    const std::size_t space = line.find(' ');
    answers[line.substr(0, space)] = line.substr(space + 1);
    // There are six texts, so the fifth distinct index releases "last". Its own answer brings the
    // size to 6, which keeps set_value to a single call; a second one would throw.
    if (answers.size() == std::size(texts) - 1)
      others_read.set_value();
  });
  ::close(sock);
  EXPECT_TRUE(ended);
  // Entry 3 is compared with itself because its wording is the parser's own; the prefix check
  // below covers it. Were it absent, the lookup would insert an empty string and that check would
  // fail.
  EXPECT_EQ(answers, (std::map<std::string, std::string>{
                         {"0", R"({"ok":{"line": {"id":1}}})"},
                         {"1", R"({"err":"only commands are sent together"})"},
                         {"2", R"({"err":"command unknown not found"})"},
                         {"3", answers["3"]},
                         {"4", R"({"ok":{"line": {"id":2}}})"},
                         {"5", R"({"ok":{"line": {}}})"},
                     }));
  EXPECT_TRUE(answers["3"].starts_with("{\"err\":\"")) << answers["3"];

  // A faulty element gets its own error line, but a body that is not an array of strings is
  // refused as a whole with 400.
  for (const char* bad : {"{}", "[1]", "not json"}) {
    SCOPED_TRACE(bad);
    auto res = shell.client().Post("/__vemra/messages", bad, "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 400);
  }
}

TEST(HttpShell, AnswersTheOtherBridgeMessages) {
  HttpShellOptions options;
  options.pick_folder = [](const std::string& title) -> std::optional<std::string> {
    if (title == "cancel")
      return std::nullopt;
    // The quotes in the path show that the answer is escaped as a JSON string and not just wrapped
    // in quotes.
    return "/home/u/Documents \"quoted\"";
  };
  Hooks hooks;
  // Needed for the folder messages below: supplying pick_folder alone does not enable them. A
  // cancelled dialog, given as nullopt, is answered as a successful null rather than as an error.
  hooks.dialogs = true;
  RunningShell shell(test_context(), std::move(hooks), options);
  EXPECT_EQ(shell.post("/__vemra/message", R"({"kind":"version"})"), R"({"ok":"0.1.1"})");
  EXPECT_EQ(shell.post("/__vemra/message", R"({"kind":"folder","title":"Choose"})"),
            R"({"ok":"/home/u/Documents \"quoted\""})");
  EXPECT_EQ(shell.post("/__vemra/message", R"({"kind":"folder","title":"cancel"})"),
            R"({"ok":null})");
  EXPECT_EQ(shell.post("/__vemra/message", R"({"kind":"title","title":"Vemra — 3 files"})"),
            R"({"ok":null})");
  EXPECT_EQ(shell.post("/__vemra/message", "{oops"),
            R"({"err":"the message is not a JSON object"})");
  // The title message named no window, yet "main" shows the new title here: that is the window
  // such a message applies to.
  auto windows = shell.client().Get("/__vemra/windows");
  ASSERT_TRUE(windows);
  EXPECT_EQ(windows->body, R"([{"label":"main","title":"Vemra — 3 files"}])");
}

TEST(HttpShell, WithoutTheDialogsTheFolderDialogIsRefused) {
  HttpShellOptions options;
  // A picker is supplied on purpose, so the refusal can only come from hooks.dialogs being left
  // unset.
  options.pick_folder = [](const std::string&) -> std::optional<std::string> { return "/x"; };
  RunningShell shell(test_context(), Hooks{}, options);
  EXPECT_EQ(shell.post("/__vemra/message", R"({"kind":"folder"})"),
            R"({"err":"the folder dialog is not available"})");
}

TEST(HttpShell, SendsEventsToEveryWindowInOrder) {
  RunningShell shell(test_context({{"main", "index.html", "Vemra", 1, 1, 0, 0},
                                   {"viewer", "index.html?viewer=1", "Vemra viewer", 1, 1, 0, 0}}),
                     Hooks{});
  // Each constructor waits for the stream's greeting, for up to 10 seconds, so both readers should
  // be listening before the first event is sent.
  EventStream main(shell.port(), "main");
  EventStream viewer(shell.port(), "viewer");
  // From the front end: one window's page sends, every window hears.
  EXPECT_EQ(shell.post("/__vemra/message?window=viewer",
                       R"({"kind":"emit","event":"viewer-ready","payload":"{\"a\":\"é\"}"})"),
            R"({"ok":null})");
  EXPECT_EQ(shell.post("/__vemra/message", R"({"kind":"emit","event":"viewer-show"})"),
            R"({"ok":null})");
  const std::vector<std::string> expected = {R"({"event":"viewer-ready","payload":{"a":"é"}})",
                                             R"({"event":"viewer-show","payload":null})"};
  // wait_for returns everything received so far, not just two lines, so a duplicate that has
  // already arrived fails the comparison too.
  EXPECT_EQ(main.wait_for(2), expected);
  EXPECT_EQ(viewer.wait_for(2), expected);
}

TEST(HttpShell, EmittingNeverWaitsForTheWindows) {
  // Carries the AppHandle out of the setup hook to the test's thread; get() below blocks until
  // setup has run.
  std::promise<AppHandle> handle;
  Hooks hooks;
  hooks.setup = [&](AppHandle app) -> vemra::expected<void, std::string> {
    handle.set_value(app);
    return {};
  };
  RunningShell shell(test_context(), std::move(hooks));
  AppHandle app = handle.get_future().get();
  EventStream stream(shell.port(), "main");
  // Many events from several threads while nobody reads them fast: every emit returns at once and
  // the events arrive in each thread's order.
  std::vector<std::thread> senders;
  // Four threads with 250 events each give the 1000 awaited below. Each payload is the pair
  // [thread, number].
  for (int t = 0; t < 4; ++t) {
    senders.emplace_back([&app, t] {
      for (int i = 0; i < 250; ++i) {
        EXPECT_TRUE(app.emit("n", "[" + std::to_string(t) + "," + std::to_string(i) + "]"));
      }
    });
  }
  for (auto& s : senders)
    s.join();
  auto events = stream.wait_for(1000);
  ASSERT_EQ(events.size(), 1000u);
  std::vector<int> next(4, 0);
  for (const std::string& e : events) {
    // The text {"event":"n","payload":[ is 24 characters long, so index 24 is the thread number, a
    // single digit from 0 to 3.
    int t = e[24] - '0';
    // Events of different threads may interleave freely, but each thread's numbers must come as 0,
    // 1, 2 and so on: a lost, repeated or reordered event breaks the match at once.
    std::string expected = "{\"event\":\"n\",\"payload\":[" + std::to_string(t) + "," +
                           std::to_string(next[t]++) + "]}";
    ASSERT_EQ(e, expected);
  }
}

TEST(HttpShell, HandsSchemeRequestsToTheHookAsTheySent) {
  std::mutex m;
  std::vector<WebRequest> seen;
  Hooks hooks;
  hooks.scheme = [&](AppHandle, WebRequest request, Responder responder) {
    {
      std::lock_guard lock(m);
      seen.push_back(request);
    }
    // Answered from another thread, as the application does.
    std::thread([responder = std::move(responder)]() mutable {
      responder.respond(WebResponse{206,
                                    {{"Content-Type", "application/pdf"},
                                     {"Content-Range", "bytes 0-1/10"},
                                     {"X-Extra", "1"}},
                                    "%P"});
    }).detach();
  };
  RunningShell shell(test_context(), std::move(hooks));
  auto client = shell.client();
  // Only the /vemra prefix is replaced; the rest must reach the hook undecoded. The doubled slash,
  // %2F, + and %2B would each be altered by normalizing or decoding, and %2B could then no longer
  // be told from +.
  auto res = client.Get("/vemra//preview%2F12?q=a+b%2Bc", {{"Range", "bytes=0-1"}});
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 206);
  EXPECT_EQ(res->get_header_value("Content-Type"), "application/pdf");
  EXPECT_EQ(res->get_header_value("Content-Range"), "bytes 0-1/10");
  EXPECT_EQ(res->get_header_value("X-Extra"), "1");
  EXPECT_EQ(res->body, "%P");
  auto post = client.Post("/vemra/preview/3", "body", "text/plain");
  ASSERT_TRUE(post);
  EXPECT_EQ(post->status, 206);

  std::lock_guard lock(m);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].method, "GET");
  EXPECT_EQ(seen[0].uri, "vemra://localhost//preview%2F12?q=a+b%2Bc");
  bool has_range = false;
  // The headers are searched rather than compared as a list, since the client adds some of its
  // own.
  for (const auto& [name, value] : seen[0].headers) {
    if (name == "Range" && value == "bytes=0-1")
      has_range = true;
  }
  EXPECT_TRUE(has_range);
  EXPECT_EQ(seen[1].method, "POST");
  EXPECT_EQ(seen[1].uri, "vemra://localhost/preview/3");
  EXPECT_EQ(seen[1].body, "body");
}

TEST(HttpShell, AResponderDroppedUnansweredStillAnswers) {
  Hooks hooks;
  // The hook takes the Responder by value and returns without using it. Its destruction has to
  // send the 500, or the browser's request would wait with nobody left to answer.
  hooks.scheme = [](AppHandle, WebRequest, Responder) {};
  RunningShell shell(test_context(), std::move(hooks));
  auto res = shell.client().Get("/vemra/preview/1");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 500);
  EXPECT_EQ(res->body, "Vemra could not answer this request.");
}

// The shell's own answers on the scheme, as every answer of the scheme, say that their content
// type holds; these two went without X-Content-Type-Options.
TEST(HttpShell, TheShellsOwnSchemeAnswersKeepTheirContentType) {
  const HeaderList plain = {{"Content-Type", "text/plain; charset=utf-8"},
                            {"X-Content-Type-Options", "nosniff"}};
  HeaderList dropped;
  {
    // Builds a Responder around a plain callback, without a server. Leaving the block destroys it,
    // and that runs the callback, so `dropped` is filled before the comparison.
    Responder unanswered([&](WebResponse response) { dropped = std::move(response.headers); });
  }
  EXPECT_EQ(dropped, plain);

  const struct {
    const char* name;
    bool hook;
    int status;
    const char* body;
  } cases[] = {
      {"a responder dropped unanswered still answers", true, 500,
       "Vemra could not answer this request."},
      {"no scheme hook", false, 404, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Hooks hooks;
    // With `hook` false, hooks.scheme stays unset and the shell itself answers 404 with an empty
    // body.
    if (c.hook)
      hooks.scheme = [](AppHandle, WebRequest, Responder) {};
    RunningShell shell(test_context(), std::move(hooks));
    auto res = shell.client().Get("/vemra/preview/1");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, c.status);
    EXPECT_EQ(res->body, c.body);
    EXPECT_EQ(res->get_header_value("Content-Type"), "text/plain; charset=utf-8");
    EXPECT_EQ(res->get_header_value("X-Content-Type-Options"), "nosniff");
  }
}

TEST(HttpShell, ClosingTheLastWindowEndsTheEventLoop) {
  std::mutex m;
  std::vector<std::pair<std::string, WindowEvent>> events;
  Hooks hooks;
  hooks.window_event = [&](const Window& window, WindowEvent event) {
    // The lock is held while destroy() is called below, and the mutex is not recursive. This works
    // because destroy() does not run this hook before it returns: the viewer's Destroyed event is
    // delivered later.
    std::lock_guard lock(m);
    events.emplace_back(window.label(), event);
    if (window.label() == "main" && event == WindowEvent::CloseRequested) {
      if (auto viewer = window.app().get_window("viewer"))
        viewer->destroy();
    }
  };
  RunningShell shell(test_context({{"main", "index.html", "Vemra", 1, 1, 0, 0},
                                   {"viewer", "index.html?viewer=1", "Vemra viewer", 1, 1, 0, 0}}),
                     std::move(hooks));
  EventStream viewer(shell.port(), "viewer");
  // Closing asks first, so "main" reports CloseRequested and then Destroyed. The viewer is
  // destroyed directly and reports only Destroyed, after that of "main", although its destroy()
  // was called earlier.
  EXPECT_EQ(shell.post("/__vemra/message?window=main", R"({"kind":"close"})"), R"({"ok":null})");
  // The loop ends by itself once both windows are gone, with exit code 0; nothing else tells it to
  // stop.
  EXPECT_EQ(shell.join(), 0);
  // The viewer's page was told that its window went.
  EXPECT_EQ(viewer.wait_for(1), std::vector<std::string>{R"({"window":"destroyed"})"});
  std::lock_guard lock(m);
  const std::vector<std::pair<std::string, WindowEvent>> expected = {
      {"main", WindowEvent::CloseRequested},
      {"main", WindowEvent::Destroyed},
      {"viewer", WindowEvent::Destroyed}};
  EXPECT_EQ(events, expected);
}

TEST(HttpShell, CreatesWindowsFromAnyThreadAndRefusesALabelInUse) {
  std::promise<AppHandle> handle;
  Hooks hooks;
  hooks.setup = [&](AppHandle app) -> vemra::expected<void, std::string> {
    handle.set_value(app);
    return {};
  };
  RunningShell shell(test_context(), std::move(hooks));
  AppHandle app = handle.get_future().get();
  WindowSpec viewer{"viewer", "index.html?viewer=1", "Vemra viewer", 1000, 760, 420, 320};
  EXPECT_FALSE(app.get_window("viewer"));
  // Called from the test's own thread. The window can be looked up as soon as create_window
  // returns, without waiting for an event.
  EXPECT_TRUE(app.create_window(viewer));
  EXPECT_TRUE(app.get_window("viewer"));
  auto again = app.create_window(viewer);
  // error() may be read only when there is no value, so the test has to stop here if the second
  // window was created after all.
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), "a window labelled viewer already exists");
}

TEST(HttpShell, AFailedSetupEndsTheRunWithItsLine) {
  Hooks hooks;
  hooks.setup = [](AppHandle) -> vemra::expected<void, std::string> {
    return vemra::unexpected(std::string("The library could not be used: disk I/O error"));
  };
  // Capturing starts before the shell exists because setup may fail while it is starting, and it
  // ends after join() so that the whole line has been written.
  testing::internal::CaptureStderr();
  RunningShell shell(test_context(), std::move(hooks));
  int code = shell.join();
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(code, kSetupFailedExitCode);
  EXPECT_EQ(err, "Failed to setup app: The library could not be used: disk I/O error\n");
}

TEST(HttpShell, APortInUseIsTheShellsOwnFailure) {
  RunningShell first(test_context(), Hooks{});
  HttpShellOptions options;
  // The second shell asks for the very port the first is listening on; `first` must stay alive for
  // the conflict to last.
  options.port = static_cast<std::uint16_t>(first.port());
  RunningShell second(test_context(), Hooks{}, options);
  // Port 0 tells that the shell never listened. The run then ends with -1, and the reason is read
  // from error().
  EXPECT_EQ(second.port(), 0);
  EXPECT_EQ(second.join(), -1);
  EXPECT_NE(second.error().find("could not listen"), std::string::npos);
}

} // namespace
} // namespace vemra::shell
