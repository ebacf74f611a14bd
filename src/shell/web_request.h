// One request on a custom scheme as the shell presents it, the response it takes back, and the
// responder that carries the response to the web view. The responder may be called from any
// thread; the shell hands the response to its main loop itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vemra::shell {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct WebRequest {
  std::string method;
  // The whole request URI, e.g. "vemra://localhost/preview/12?q=a"; undecoded.
  std::string uri;
  // In the order received; names as sent (compare them without regard to case).
  HeaderList headers;
  std::string body;
};

// A body read in pieces while it is sent, so that a large file is never held whole in memory.
// The shell reads it from one thread at a time, never from its main loop.
class BodySource {
public:
  virtual ~BodySource() = default;
  // The bytes it announces; it may yield fewer (a file that shrank), never more.
  virtual std::uint64_t size() const = 0;
  // Reads up to `capacity` further bytes into `into`: their number, 0 at the end, -1 on failure.
  virtual std::int64_t read(char* into, std::size_t capacity) = 0;
};

struct WebResponse {
  std::uint16_t status = 200;
  // Written in this order; "Content-Type" among them sets the content type.
  HeaderList headers;
  std::string body;
  // When set, the body is read from it instead of `body`.
  std::shared_ptr<BodySource> stream = nullptr;
};

// Answers one request exactly once. A responder dropped without an answer answers 500 with a short
// sentence, so that no request is left open.
class Responder {
public:
  using Sink = std::function<void(WebResponse)>;

  explicit Responder(Sink sink) : sink_(std::move(sink)) {}
  Responder(Responder&& other) noexcept : sink_(std::exchange(other.sink_, nullptr)) {}
  Responder& operator=(Responder&& other) noexcept {
    if (this != &other) {
      abandon();
      sink_ = std::exchange(other.sink_, nullptr);
    }
    return *this;
  }
  Responder(const Responder&) = delete;
  Responder& operator=(const Responder&) = delete;
  ~Responder() { abandon(); }

  // Later calls after the first do nothing.
  void respond(WebResponse response) {
    if (auto sink = std::exchange(sink_, nullptr))
      sink(std::move(response));
  }

private:
  void abandon() {
    respond(WebResponse{500,
                        {{"Content-Type", "text/plain; charset=utf-8"},
                         {"X-Content-Type-Options", "nosniff"}},
                        "Vemra could not answer this request."});
  }

  Sink sink_;
};

} // namespace vemra::shell
