// One call of a named command from the front end, the reply that answers it, and the shell's own
// refusals. A reply resolves with a JSON text or rejects with one: a command body's error object
// {"message": ...}, or, for the shell's refusals, a bare JSON string.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace vemra::shell {

class AppHandle;

class Reply {
public:
  // ok: true to resolve, false to reject; json: the JSON text of the answer.
  using Sink = std::function<void(bool ok, std::string json)>;

  explicit Reply(Sink sink) : sink_(std::move(sink)) {}
  Reply(Reply&& other) noexcept : sink_(std::exchange(other.sink_, nullptr)) {}
  Reply& operator=(Reply&& other) noexcept {
    if (this != &other) {
      abandon();
      sink_ = std::exchange(other.sink_, nullptr);
    }
    return *this;
  }
  Reply(const Reply&) = delete;
  Reply& operator=(const Reply&) = delete;
  ~Reply() { abandon(); }

  // Only the first answer counts.
  void resolve(std::string json) { answer(true, std::move(json)); }
  void reject(std::string json) { answer(false, std::move(json)); }
  bool answered() const { return !sink_; }

private:
  void answer(bool ok, std::string json) {
    if (auto sink = std::exchange(sink_, nullptr))
      sink(ok, std::move(json));
  }
  // A command that never answers would leave the front end waiting for ever.
  void abandon() { answer(false, "\"the command ended without answering\""); }

  Sink sink_;
};

struct Invocation {
  std::string command;
  // The JSON text of the argument object, as the front end sent it.
  std::string args;
  // The label of the window that sent it.
  std::string window;
  Reply reply;
};

// A text as a JSON string (invalid UTF-8 replaced), the form of every shell refusal.
std::string json_string(std::string_view text);

// The shell's refusals (texts; a reply carries them as JSON strings).
std::string refusal_not_found(std::string_view command);
std::string refusal_state_not_managed(std::string_view field, std::string_view command);
std::string refusal_missing_key(std::string_view command, std::string_view key);
std::string refusal_invalid_args(std::string_view key, std::string_view command,
                                 std::string_view reason);

} // namespace vemra::shell
